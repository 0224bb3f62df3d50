#!/usr/bin/env bash
# Unpacks Debian's i386 Gaviota probing library into a private prefix for the
# 32-bit build: libgaviotatb-dev:i386 cannot be installed beside the amd64 one.
# Usage: fetch_gtb_i386.sh [PREFIX]   (default: build-32/gtb-i386 in the source tree)
# The packages are kept in a cache, so a later run needs no network.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${1:-$repo/build-32/gtb-i386}
packages=(libgaviotatb-dev libgaviotatb1)

if [ -f "$prefix/usr/lib/libgaviotatb.so.1.0.1" ] && [ -e "$prefix/usr/lib/libgaviotatb.so" ] &&
   [ -f "$prefix/usr/include/gtb-probe.h" ]; then
    exit 0
fi

if [ -n "${SKELVORINE_DEB_CACHE:-}" ]; then
    cache=$SKELVORINE_DEB_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/skelvorine
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/skelvorine
fi
mkdir -p "$cache"

# The newest cached .deb of a package, from our cache or apt's.
find_deb() {
    local f
    for f in "$cache/$1"_*_i386.deb /var/cache/apt/archives/"$1"_*_i386.deb; do
        if [ -f "$f" ]; then printf "%s\n" "$f"; fi
    done | sort -V | tail -n 1
}

download() {
    local apt_options=(-q)
    # As root apt drops to the _apt user, who may not write here: stay root for this.
    if [ "$(id -u)" -eq 0 ]; then apt_options+=(-o APT::Sandbox::User=root); fi
    (cd "$cache" && apt-get "${apt_options[@]}" download "${packages[@]/%/:i386}") >/dev/null
}

missing=0
for p in "${packages[@]}"; do
    [ -n "$(find_deb "$p")" ] || missing=1
done
if [ "$missing" -eq 1 ]; then
    echo "fetch_gtb_i386: downloading ${packages[*]} (i386) into $cache"
    if ! download; then
        if [ "$(id -u)" -eq 0 ]; then
            # The i386 package lists may be missing or stale.
            apt-get -qq update
            download
        else
            echo "fetch_gtb_i386: download failed; run scripts/setup.sh as root first" >&2
            exit 1
        fi
    fi
fi

mkdir -p "$(dirname "$prefix")"
staging=$(mktemp -d "$(dirname "$prefix")/.gtb-i386.XXXXXX")
trap 'rm -rf "$staging"' EXIT
for p in "${packages[@]}"; do
    deb=$(find_deb "$p")
    [ -n "$deb" ] || { echo "fetch_gtb_i386: no i386 package of $p" >&2; exit 1; }
    dpkg -x "$deb" "$staging"
done
for f in usr/lib/libgaviotatb.so usr/lib/libgaviotatb.so.1.0.1 usr/include/gtb-probe.h; do
    [ -e "$staging/$f" ] || { echo "fetch_gtb_i386: unpacked packages lack $f" >&2; exit 1; }
done
rm -rf "$prefix"
mv "$staging" "$prefix"
chmod 755 "$prefix"
echo "fetch_gtb_i386: unpacked into $prefix"
