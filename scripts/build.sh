#!/usr/bin/env bash
# Builds the release program into build/ (./build/skelvorine), optimised at link
# time and by a profile: an instrumented build in build-pgo/ runs a training
# workload (bench and perft), then the release build is compiled from that
# profile. The optimised program must search exactly as a plain build does, so
# the script ends by comparing its bench output with the instrumented program's
# (scripts/compare_bench.sh).
#
# Environment:
#   SKELVORINE_JOBS       parallel build jobs (default 2)
#   SKELVORINE_CXX        C++ compiler: clang++ (the default where installed:
#                         with the profile its perft runs about 1.3 times as
#                         fast as g++'s, the search as fast) or g++
#   SKELVORINE_LTO        1 (default) or 0: link-time optimisation
#   SKELVORINE_PGO        1 (default) or 0: profile-guided optimisation
#   SKELVORINE_MARCH      e.g. native: build for this processor only (default: any x86-64)
#   SKELVORINE_BUILD_DIR  where the program is built (default build); the
#                         instrumented build goes to the same name plus -pgo
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${SKELVORINE_JOBS:-2}
if [ -n "${SKELVORINE_CXX:-}" ]; then
    cxx=$SKELVORINE_CXX
elif command -v clang++ > /dev/null 2>&1; then
    cxx=clang++
else
    cxx=g++
fi
lto=${SKELVORINE_LTO:-1}
pgo=${SKELVORINE_PGO:-1}
march=${SKELVORINE_MARCH:-}
dir=${SKELVORINE_BUILD_DIR:-build}
pgo_dir=$dir-pgo
profile=$repo/$pgo_dir/profile

case "$lto" in 0 | 1) ;; *) echo "build: SKELVORINE_LTO must be 0 or 1, not '$lto'" >&2; exit 2 ;; esac
case "$pgo" in 0 | 1) ;; *) echo "build: SKELVORINE_PGO must be 0 or 1, not '$pgo'" >&2; exit 2 ;; esac

cxx_path=$(command -v "$cxx") || { echo "build: compiler '$cxx' not found" >&2; exit 1; }
case "$("$cxx_path" --version | head -n 1)" in
    *clang*) compiler=clang; cc=${cxx_path/clang++/clang} ;;
    *) compiler=gcc; cc=${cxx_path/%g++/gcc}; cc=${cc/g++-/gcc-} ;;
esac
[ "$cc" != "$cxx_path" ] || cc=$(command -v cc)

# clang's raw profiles are merged by the llvm-profdata of the same version.
profdata=
if [ "$pgo" -eq 1 ] && [ "$compiler" = clang ]; then
    major=$("$cxx_path" -dumpversion | cut -d. -f1)
    for candidate in "llvm-profdata-$major" "/usr/lib/llvm-$major/bin/llvm-profdata"; do
        if command -v "$candidate" > /dev/null 2>&1; then profdata=$(command -v "$candidate"); break; fi
    done
    if [ -z "$profdata" ]; then
        echo "build: llvm-profdata-$major not found (Debian: llvm-$major); building without a profile" >&2
        pgo=0
    fi
fi

# A build directory keeps the compiler it was first configured with; a
# different one needs a fresh configuration.
use_compiler() {
    local cache=$1/CMakeCache.txt
    if [ -f "$cache" ] && ! grep -qxE "CMAKE_CXX_COMPILER:[A-Z]+=$cxx_path" "$cache"; then
        rm -rf "$cache" "$1/CMakeFiles"
    fi
}

# configure DIR OPTIONS...: the release configuration, options appended.
configure() {
    local build_dir=$1
    shift
    use_compiler "$build_dir"
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx_path" \
        -DSKELVORINE_ASSERTIONS=OFF -DSKELVORINE_TESTS=OFF -DSKELVORINE_BENCH=OFF \
        -DSKELVORINE_WERROR=OFF -DSKELVORINE_SANITIZE= -DSKELVORINE_GTB_PREFIX= \
        -DSKELVORINE_LTO="$([ "$lto" -eq 1 ] && echo ON || echo OFF)" \
        -DSKELVORINE_MARCH="$march" "$@" > /dev/null
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program appends warnings to skelvorine.log in its working directory.
ln -s /dev/null "$work/skelvorine.log"

start=$(date +%s)
if [ "$pgo" -eq 1 ]; then
    echo "build: instrumented program ($compiler) in $pgo_dir/"
    configure "$pgo_dir" -DSKELVORINE_PGO=generate -DSKELVORINE_PGO_DIR="$profile"
    cmake --build "$pgo_dir" -j "$jobs" --target skelvorine > /dev/null
    rm -rf "$profile"
    mkdir -p "$profile"

    # Training: the search (bench at a modest depth) and move generation and
    # legality (perft on the start position and two of the perft suite's). The
    # profile of the search alone leaves perft no faster.
    echo "build: training run (bench 8, perft)"
    (cd "$work" && echo 'bench 8' | "$repo/$pgo_dir/skelvorine" > bench.txt 2>&1)
    (cd "$work" && printf '%s\n' \
        'position startpos' 'perft 5' \
        'position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1' 'perft 4' \
        'position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1' 'perft 5' 'quit' |
        "$repo/$pgo_dir/skelvorine" > perft.txt 2>&1)
    grep -q '^aggregate nodes ' "$work/bench.txt" ||
        { echo "build: the training bench did not finish:" >&2; tail -n 20 "$work/bench.txt" >&2; exit 1; }
    [ "$(grep -c ' nodes, elapsed time ' "$work/perft.txt")" -eq 3 ] ||
        { echo "build: the training perft did not finish:" >&2; tail -n 20 "$work/perft.txt" >&2; exit 1; }
    if [ "$compiler" = clang ]; then
        "$profdata" merge -output="$profile/skelvorine.profdata" "$profile"/*.profraw
    fi

    echo "build: optimised program in $dir/"
    configure "$dir" -DSKELVORINE_PGO=use -DSKELVORINE_PGO_DIR="$profile"
    # The objects depend on the profile, which the build does not track.
    cmake --build "$dir" -j "$jobs" --target skelvorine --clean-first > /dev/null

    # The profile must change only the speed: the same searches, node for node.
    bash scripts/compare_bench.sh "$pgo_dir/skelvorine" "$dir/skelvorine" > /dev/null
else
    echo "build: program ($compiler) in $dir/"
    configure "$dir" -DSKELVORINE_PGO=off
    cmake --build "$dir" -j "$jobs" --target skelvorine
fi
echo "build: ./$dir/skelvorine is ready ($compiler, LTO $([ "$lto" -eq 1 ] && echo on || echo off)," \
     "PGO $([ "$pgo" -eq 1 ] && echo on || echo off), march ${march:-baseline}; $(($(date +%s) - start)) s)"
