#!/usr/bin/env bash
# Builds and runs everything CI requires:
#   1. the modules' includes against their layers (scripts/check_layers.sh),
#      then the test suite, 64-bit g++, assertions on, warnings as errors (build/),
#      and the match tool's own tests (tools/match; the other stages leave them out)
#   2. the same suite built with clang, warnings as errors, and the
#      benchmarks built (not run)                                      (build-clang/)
#   3. the suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   4. the suite under ThreadSanitizer, the parallel search among it  (build-tsan/)
#   5. the 32-bit build (g++ -m32 -msse2 -mfpmath=sse): the suite      (build-32/)
#   6. the 64-bit and 32-bit programs print the same print, perft, divide and
#      see output and search alike (bench); the release program, optimised at
#      link time and by a profile (scripts/build.sh), with g++ and with clang,
#      also with -march=native, prints the same bench output as the plain
#      build                                                  (build-opt-*/)
#   7. the libFuzzer targets of tests/fuzz, built with clang under AddressSanitizer
#      and UndefinedBehaviorSanitizer, each run for a minute on a copy of its
#      seed corpus                                                     (build-fuzz/)
# Usage: test.sh [STAGE...]   stages: gcc clang asan tsan 32 compare fuzz (default: all, in this order)
# SKELVORINE_JOBS sets the parallel jobs of builds and tests (default 2), and
# how many fuzz targets run at once; SKELVORINE_FUZZ_SECONDS the time of each
# fuzz target (default 60).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${SKELVORINE_JOBS:-2}
stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(gcc clang asan tsan 32 compare fuzz)
for stage in "${stages[@]}"; do
    case "$stage" in
        gcc | clang | asan | tsan | 32 | compare | fuzz) ;;
        *) echo "test: unknown stage '$stage' (gcc clang asan tsan 32 compare fuzz)" >&2; exit 2 ;;
    esac
done

# The tests build plainly: scripts/build.sh may have left build/ optimised.
test_options=(-DCMAKE_BUILD_TYPE=Release -DSKELVORINE_TESTS=ON -DSKELVORINE_ASSERTIONS=ON
              -DSKELVORINE_LTO=OFF -DSKELVORINE_PGO=off -DSKELVORINE_MARCH=)
logs=$(mktemp -d)
summary=()
total_tests=0
start_all=$(date +%s)

banner() { printf '\n==== %s\n' "$*"; }

# configure DIR OPTIONS...: a quiet configure that shows its output on failure.
configure() {
    local dir=$1
    shift
    if ! cmake -S . -B "$dir" "$@" > "$logs/configure.txt" 2>&1; then
        cat "$logs/configure.txt" >&2
        echo "test: configuring $dir failed" >&2
        exit 1
    fi
}

# run_ctest DIR NAME: the directory's tests, counted into the final tally.
run_ctest() {
    local dir=$1 name=$2
    shift 2
    # A hung test must not hold CI to its limit: ten minutes each unless it says otherwise.
    # Only failures and the closing lines are shown; passing tests are just counted.
    local status
    set +e
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 |
        tee "$logs/ctest-$name.txt" |
        grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ]; then
        echo "test: tests failed in $dir" >&2
        exit 1
    fi
    local count
    count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' \
        "$logs/ctest-$name.txt" | tail -n 1)
    if [ -z "$count" ] || [ "$count" -eq 0 ]; then
        echo "test: $dir ran no test" >&2
        exit 1
    fi
    total_tests=$((total_tests + count))
    stage_tests="$count tests, "
}

timed() {
    local name=$1 start
    shift
    start=$(date +%s)
    stage_tests=
    "$@"
    summary+=("$(printf '%-8s %s%d s' "$name:" "$stage_tests" $(($(date +%s) - start)))")
}

stage_gcc() {
    banner "the modules' layers (scripts/layers.txt)"
    # Cheap, so first: an include that points up fails before any build.
    bash scripts/check_layers.sh
    banner "64-bit g++, assertions, warnings as errors (build/)"
    # The one stage that runs the whole perft suite, depth 6 included.
    # scripts/build.sh may have configured build/ with another compiler.
    if grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' build/CMakeCache.txt 2> /dev/null; then
        rm -rf build/CMakeCache.txt build/CMakeFiles
    fi
    configure build "${test_options[@]}" -DSKELVORINE_WERROR=ON -DSKELVORINE_BENCH=OFF \
        -DSKELVORINE_SANITIZE= -DSKELVORINE_GTB_PREFIX= -DSKELVORINE_PERFT_DEPTH=6 \
        -DSKELVORINE_TOOL_TESTS=ON
    cmake --build build -j "$jobs"
    run_ctest build gcc
}

stage_clang() {
    banner "64-bit clang, assertions, warnings as errors, benchmarks built (build-clang/)"
    configure build-clang "${test_options[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSKELVORINE_WERROR=ON -DSKELVORINE_BENCH=ON -DSKELVORINE_PERFT_DEPTH=5 -DSKELVORINE_TOOL_TESTS=OFF
    cmake --build build-clang -j "$jobs"
    # The benchmark is measured by hand; here it only has to start.
    build-clang/bench/perft_bench --benchmark_list_tests > /dev/null
    run_ctest build-clang clang
}

stage_asan() {
    banner "64-bit g++ with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
    # -O1 with line tables: half the build time of -O2 -g, still readable reports.
    # Instrumented code is several times slower, but perft depth 5 takes under a minute.
    configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
        -DSKELVORINE_TESTS=ON \
        -DSKELVORINE_ASSERTIONS=ON -DSKELVORINE_SANITIZE=address,undefined -DSKELVORINE_WERROR=OFF \
        -DSKELVORINE_PERFT_DEPTH=5 -DSKELVORINE_TOOL_TESTS=OFF
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_stack_use_after_return=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        run_ctest build-asan asan
}

stage_tsan() {
    banner "64-bit g++ with ThreadSanitizer: the whole suite, the parallel search among it (build-tsan/)"
    configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
        -DSKELVORINE_TESTS=ON -DSKELVORINE_ASSERTIONS=ON -DSKELVORINE_SANITIZE=thread \
        -DSKELVORINE_WERROR=OFF -DSKELVORINE_PERFT_DEPTH=4 -DSKELVORINE_TOOL_TESTS=OFF
    cmake --build build-tsan -j "$jobs"
    # A damaged Syzygy table is given up through a fault inside the library,
    # caught by a signal handler; the sanitizer's own signal handling is not
    # what those tests are about, so they run in the other stages only (the
    # ones that fault on purpose skip themselves under both sanitizers).
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
        run_ctest build-tsan tsan -E 'TablesCutShortAtAPlausibleSizeAreGivenUp|ATableDamagedInsideIsGivenUpOnItsFirstProbe|AFaultOnAnyThreadEndsOnlyItsCall'
}

stage_32() {
    banner "32-bit g++ -m32 -msse2 -mfpmath=sse, assertions, warnings as errors (build-32/)"
    bash scripts/fetch_gtb_i386.sh "$repo/build-32/gtb-i386"
    configure build-32 "${test_options[@]}" -DSKELVORINE_32BIT=ON -DSKELVORINE_WERROR=ON \
        -DSKELVORINE_GTB_PREFIX="$repo/build-32/gtb-i386" -DSKELVORINE_PERFT_DEPTH=5 \
        -DSKELVORINE_TOOL_TESTS=OFF
    cmake --build build-32 -j "$jobs"
    run_ctest build-32 32-bit
}

stage_compare() {
    banner "64-bit and 32-bit programs print the same counts and search alike"
    for dir in build build-32; do
        [ -x "$dir/skelvorine" ] || { echo "test: $dir/skelvorine is missing" >&2; exit 1; }
    done
    bash scripts/compare_32_64.sh build/skelvorine build-32/skelvorine
    total_tests=$((total_tests + 1))
    # The optimisation may change only the speed: each compiler's optimised
    # program, for any x86-64 and for this processor, must print the same bench
    # output as the plain build.
    local variant name cxx march dir
    for variant in gcc:g++: clang:clang++: gcc-native:g++:native clang-native:clang++:native; do
        IFS=: read -r name cxx march <<< "$variant"
        dir=build-opt-$name
        SKELVORINE_CXX=$cxx SKELVORINE_MARCH=$march SKELVORINE_BUILD_DIR=$dir SKELVORINE_JOBS=$jobs \
            bash scripts/build.sh
        bash scripts/compare_bench.sh build/skelvorine "$dir/skelvorine"
        total_tests=$((total_tests + 1))
    done
}

# Each fuzz target with the longest input it is given: a FEN or a few moves
# of text, a few dozen command lines, a Polyglot book of a hundred entries, and
# a CTG book of two pages with its index.
fuzz_targets=(fuzz_fen:512 fuzz_move_text:512 fuzz_command:1024 fuzz_setoption:512
              fuzz_book_poly:2048 fuzz_book_ctg:12288)

# run_fuzz_target NAME MAX_LEN: one target for SKELVORINE_FUZZ_SECONDS on a fresh
# copy of its seed corpus; its log, corpus and any crash file stay under
# build-fuzz/fuzz-run/NAME/.
run_fuzz_target() {
    local name=$1 max_len=$2
    local dir=$repo/build-fuzz/fuzz-run/$name
    rm -rf "$dir"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp "$repo/tests/fuzz/corpus/$name/"* "$dir/corpus/"
    # The engine appends its warnings to skelvorine.log in the working directory.
    ln -s /dev/null "$dir/skelvorine.log"
    local dictionary=()
    [ -f "$repo/tests/fuzz/$name.dict" ] && dictionary=("-dict=$repo/tests/fuzz/$name.dict")
    (cd "$dir" && TMPDIR=$dir \
        ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$repo/build-fuzz/tests/fuzz/$name" -max_total_time="$fuzz_seconds" -max_len="$max_len" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dictionary[@]}" \
        -artifact_prefix="$dir/artifacts/" "$dir/corpus" > "$dir/log.txt" 2>&1)
}

stage_fuzz() {
    banner "libFuzzer targets, clang with AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/)"
    fuzz_seconds=${SKELVORINE_FUZZ_SECONDS:-60}
    configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
        -DSKELVORINE_FUZZ=ON -DSKELVORINE_ASSERTIONS=ON -DSKELVORINE_WERROR=ON \
        -DSKELVORINE_TESTS=OFF -DSKELVORINE_BENCH=OFF -DSKELVORINE_SANITIZE=
    cmake --build build-fuzz -j "$jobs"

    # SKELVORINE_JOBS targets at a time; each target counts as one test.
    local entry name pids=() names=() failed=0
    for entry in "${fuzz_targets[@]}"; do
        name=${entry%%:*}
        run_fuzz_target "$name" "${entry##*:}" &
        pids+=($!)
        names+=("$name")
        if [ "${#pids[@]}" -ge "$jobs" ]; then
            wait_fuzz_targets || failed=1
        fi
    done
    wait_fuzz_targets || failed=1
    if [ "$failed" -ne 0 ]; then
        echo "test: fuzzing found a fault (see above)" >&2
        exit 1
    fi
    stage_tests="${#fuzz_targets[@]} targets, "
}

# Waits for the running targets: a summary line for each, and for one that
# failed (crash, leak, timeout, memory limit or a broken invariant) the end of
# its report and the input that reproduces it.
wait_fuzz_targets() {
    local i status failures=0 dir
    for i in "${!pids[@]}"; do
        status=0
        wait "${pids[$i]}" || status=$?
        dir=$repo/build-fuzz/fuzz-run/${names[$i]}
        if [ "$status" -eq 0 ]; then
            # libFuzzer's last line: runs, coverage, features and corpus at the end.
            printf '  %-15s %s\n' "${names[$i]}:" "$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$dir/log.txt" |
                sed -E 's/^#//; s/[[:space:]]+DONE[[:space:]]+/ runs, /; s/ lim: [0-9]+//; s/ rss: .*//' | tail -n 1)"
            total_tests=$((total_tests + 1))
            continue
        fi
        failures=$((failures + 1))
        echo "test: fuzz target ${names[$i]} failed (exit status $status); the end of its log:" >&2
        grep -v -E '^#[0-9]+ +(NEW|REDUCE|pulse) ' "$dir/log.txt" | tail -n 60 >&2
        local artifact
        for artifact in "$dir/artifacts/"*; do
            [ -e "$artifact" ] || continue
            echo "test: reproduce with: build-fuzz/tests/fuzz/${names[$i]} $artifact" >&2
        done
    done
    pids=()
    names=()
    [ "$failures" -eq 0 ]
}

current=
report_failure() {
    local status=$?
    rm -rf "$logs"
    if [ "$status" -ne 0 ] && [ -n "$current" ]; then
        echo "test: stage '$current' failed after $(($(date +%s) - start_all)) s in all" >&2
    fi
}
trap report_failure EXIT
for stage in "${stages[@]}"; do
    current=$stage
    timed "$stage" "stage_$stage"
done
current=

banner "summary"
printf '  %s\n' "${summary[@]}"
echo "  all stages: $(($(date +%s) - start_all)) s"
echo "tests: $total_tests passed, 0 failed"
