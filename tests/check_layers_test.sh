#!/usr/bin/env bash
# The layer check on small trees: each case plants one fault (or none) in a
# tree of three modules and expects the check to pass or fail, and to say so.
# Usage: check_layers_test.sh [CHECK_SCRIPT]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=${1:-$here/../scripts/check_layers.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A clean tree: high includes mid, mid includes low; mid and its twin include
# each other, inside one layer.
make_tree() {
    local dir=$1
    rm -rf "$dir"
    mkdir -p "$dir/src"
    printf '#pragma once\n' > "$dir/src/low.h"
    printf '#include "low.h"\n#include <cstdio>\n' > "$dir/src/low.cpp"
    printf '#pragma once\n#include "low.h"\n' > "$dir/src/mid.h"
    printf '#include "mid.h"\n#include "twin.h"\n' > "$dir/src/mid.cpp"
    printf '#pragma once\n' > "$dir/src/twin.h"
    printf '#include "twin.h"\n#include "mid.h"\n' > "$dir/src/twin.cpp"
    printf '#include "mid.h"\n#include "low.h"\n' > "$dir/src/high.cpp"
    printf '# a comment\nlayer low: low\nlayer mid: mid\nlayer mid: twin\nlayer high: high\n' \
        > "$dir/layers.txt"
}

failures=0
# run_case NAME EXPECTED_STATUS EXPECTED_TEXT SETUP: builds a clean tree, runs
# SETUP in it, then the check; the status and a line of its output must match.
run_case() {
    local name=$1 expected=$2 text=$3 setup=$4 dir=$work/$1 status=0
    make_tree "$dir"
    (cd "$dir" && eval "$setup")
    bash "$check" "$dir/src" "$dir/layers.txt" > "$dir/out.txt" 2>&1 || status=$?
    if [ "$status" -ne "$expected" ] || ! grep -qF -- "$text" "$dir/out.txt"; then
        echo "FAIL $name: exit status $status (expected $expected), output:"
        sed 's/^/    /' "$dir/out.txt"
        echo "    (expected a line with: $text)"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

run_case clean_tree_passes 0 "upward arrows: 0 (0 allowed)" ":"
run_case arrows_are_counted_by_module 0 "include arrows: 5" ":"
run_case a_cycle_inside_a_layer_is_measured 0 "largest cycle: 2 modules (mid twin)" ":"
run_case upward_include_fails 1 "low.cpp:2: low (low) includes high (high), a higher layer" \
    "printf '#pragma once\n' > src/high.h; printf '#include \"low.h\"\n#include \"high.h\"\n' > src/low.cpp"
run_case upward_include_from_a_header_fails 1 "mid.h:3: mid (mid) includes high (high)" \
    "printf '#pragma once\n' > src/high.h; printf '#include \"high.h\"\n' >> src/mid.h"
run_case allowed_upward_include_passes 0 "upward arrows: 1 (1 allowed)" \
    "printf '#pragma once\n' > src/high.h; printf '#include \"high.h\"\n' >> src/low.cpp
     printf 'allow low -> high: a reason\n' >> layers.txt"
run_case allowance_without_reason_fails 1 "the allowance low -> high gives no reason" \
    "printf '#pragma once\n' > src/high.h; printf '#include \"high.h\"\n' >> src/low.cpp
     printf 'allow low -> high:\n' >> layers.txt"
run_case stale_allowance_fails 1 "the allowance low -> mid names no upward include" \
    "printf 'allow low -> mid: once needed\n' >> layers.txt"
run_case unplaced_module_fails 1 "extra is in no layer" \
    "printf '#pragma once\n' > src/extra.h"
run_case unplaced_included_file_fails 1 "table is in no layer" \
    "printf '1, 2\n' > src/table.inc; printf '#include \"table.inc\"\n' >> src/low.cpp"
run_case module_placed_twice_fails 1 "twin is placed twice (mid and high)" \
    "printf 'layer high: twin\n' >> layers.txt"
run_case placed_module_without_file_fails 1 "gone is placed but has no file" \
    "printf 'layer low: gone\n' >> layers.txt"
run_case library_header_is_no_module 0 "include arrows: 5" \
    "printf '#include \"library.h\"\n' >> src/low.cpp"
run_case unreadable_list_line_is_refused 2 "neither a layer nor an allowance" \
    "printf 'layers low: low\n' >> layers.txt"

if [ "$failures" -ne 0 ]; then
    echo "$failures cases failed"
    exit 1
fi
echo "all cases passed"
