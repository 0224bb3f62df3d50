#!/usr/bin/env bash
# `cmake --install` of a built tree, into a staging directory (DESTDIR, prefix
# /usr, as a package build does) and into a plain prefix: exactly the program,
# the manual page, the README, the pages it links to in docs/ and the licence
# land, where Debian's engine packages put theirs; the installed program
# answers --version with the version the page names, and the page renders
# without a warning (when groff is installed) and documents every argument of
# the usage line.
# Usage: install_test.sh CMAKE BUILD_DIR [GAMES_DIR MAN_DIR DOC_DIR]
#   the directories below the prefix, as configured (default games,
#   share/man and share/doc/skelvorine)
set -euo pipefail

cmake=$1
build=$2
games_dir=${3:-games}
man_dir=${4:-share/man}
doc_dir=${5:-share/doc/skelvorine}
# An absolute directory would be installed into outside the temporary prefix.
for dir in "$games_dir" "$man_dir" "$doc_dir"; do
    case "$dir" in
        /*) echo "install test: $dir is absolute; only relative install directories are tested" >&2
            exit 1 ;;
    esac
done
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check_layout NAME ROOT: the files below ROOT (the prefix as seen on disk),
# their kinds, and what the installed program and page say.
check_layout() {
    local name=$1 root=$2
    local program=$root/$games_dir/skelvorine page=$root/$man_dir/man6/skelvorine.6
    local docs=$root/$doc_dir
    local expected actual
    local pages=() doc
    for doc in "$source"/docs/*.md; do pages+=("$doc_dir/docs/${doc##*/}"); done
    expected=$(printf '%s\n' "$games_dir/skelvorine" "$doc_dir/LICENSE" "$doc_dir/README.md" \
        "${pages[@]}" "$man_dir/man6/skelvorine.6" | LC_ALL=C sort)
    actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ "$actual" = "$expected" ] || fail "$name: installed files are" $'\n'"$actual"
    [ -x "$program" ] || fail "$name: $program is not executable"
    for file in "$page" "$docs/README.md" "$docs/LICENSE" "$docs/docs/search.md"; do
        [ -r "$file" ] && [ ! -x "$file" ] || fail "$name: $file is not a readable data file"
    done
    [ -x "$program" ] && [ -r "$page" ] || return 0

    # The page's title line names the version the program prints.
    local version title
    version=$("$program" --version < /dev/null) || fail "$name: --version failed"
    title=$(sed -n 's/^\.TH SKELVORINE 6 "[^"]*" "\([^"]*\)".*/\1/p' "$page")
    [ "$version" = "$title" ] || fail "$name: --version says '$version', the page '$title'"

    if ! command -v groff > /dev/null; then
        echo "SKIP: $name: groff is not installed (Debian package groff-base): page not rendered"
        return 0
    fi
    local warnings
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) ||
        fail "$name: groff failed on the page"
    [ -z "$warnings" ] || fail "$name: groff warns:"$'\n'"$warnings"
    local text
    text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page" 2> /dev/null)
    local section
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "SEE ALSO"; do
        grep -q "^$section\$" <<< "$text" || fail "$name: the page has no $section section"
    done
    # Every argument of the usage line, and the files the program reads and writes.
    local usage word
    usage=$("$program" --help < /dev/null | head -n 1)
    for word in $(tr -d '[]|' <<< "${usage#Usage: skelvorine}") skelvorine.rc skelvorine.log; do
        grep -qF -- "$word" <<< "$text" || fail "$name: the page does not mention $word"
    done
}

# A package build: prefix /usr, staged under DESTDIR.
if DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr > "$work/stage.txt" 2>&1; then
    check_layout "DESTDIR with prefix /usr" "$work/stage/usr"
else
    cat "$work/stage.txt" >&2
    fail "cmake --install into DESTDIR failed"
fi
# A user's own prefix.
if "$cmake" --install "$build" --prefix "$work/prefix" > "$work/prefix.txt" 2>&1; then
    check_layout "prefix $work/prefix" "$work/prefix"
else
    cat "$work/prefix.txt" >&2
    fail "cmake --install into a prefix failed"
fi

if [ "$failures" -gt 0 ]; then
    echo "install test: $failures failures" >&2
    exit 1
fi
echo "install test: passed"
