#!/usr/bin/env bash
# Installs what building and testing Skelvorine needs on Debian 12, as root.
# Idempotent: when everything is already there it touches neither apt nor the
# network. Also unpacks the i386 Gaviota probing library for the 32-bit build.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Native packages (architecture of the machine, or "all"); libclang-rt-14-dev
# holds libFuzzer for the fuzz targets, llvm the llvm-profdata that merges
# clang's profiles for scripts/build.sh. glaurung and toga2 are only the
# opponents of scripts/bench_search_vs_engines.sh, but small; python3 runs the
# layer check of scripts/check_layers.sh; groff-base renders the manual page
# in the install test.
packages=(
    cmake make git g++ clang libclang-rt-14-dev llvm python3 groff-base
    zlib1g-dev libgaviotatb-dev gaviotatb libfathom-dev libfathom1 fathom
    gnuchess-book polyglot stockfish glaurung toga2
    googletest libgtest-dev libbenchmark-dev
    g++-multilib gcc-multilib lib32stdc++-12-dev libc6-dev-i386
)
# For linking the 32-bit program (the Gaviota library comes from fetch_gtb_i386.sh)
# and for its Syzygy probing library, which it loads at run time: libfathom1 is
# multi-arch, so its i386 build installs beside the amd64 one.
packages_i386=(zlib1g-dev zlib1g libc6-dev libfathom1)

native_arch=$(dpkg --print-architecture)

# True when the package is installed for the given architecture ("all" counts as native).
is_installed() {
    local name=$1 arch=$2 line
    while read -r line; do
        case "$line" in
            "$arch installed" | "all installed") return 0 ;;
        esac
    done < <(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$name" 2>/dev/null || true)
    return 1
}

source "$repo/scripts/as_root.sh"

need_i386_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386_arch=1
fi

missing=()
for p in "${packages[@]}"; do
    is_installed "$p" "$native_arch" || missing+=("$p")
done
for p in "${packages_i386[@]}"; do
    is_installed "$p" i386 || missing+=("$p:i386")
done

if [ "$need_i386_arch" -eq 1 ] || [ "${#missing[@]}" -gt 0 ]; then
    if [ "$need_i386_arch" -eq 1 ]; then
        echo "setup: adding the i386 architecture"
        as_root dpkg --add-architecture i386
    fi
    echo "setup: installing ${missing[*]:-(none)}"
    as_root apt-get -qq update < /dev/null
    if [ "${#missing[@]}" -gt 0 ]; then
        log=$(mktemp)
        if ! as_root apt-get -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends \
                install "${missing[@]}" < /dev/null > "$log" 2>&1; then
            cat "$log" >&2
            echo "setup: apt-get install failed" >&2
            exit 1
        fi
        rm -f "$log"
    fi
else
    echo "setup: all Debian packages already installed"
fi

bash "$repo/scripts/fetch_gtb_i386.sh" "$repo/build-32/gtb-i386"
echo "setup: done"
