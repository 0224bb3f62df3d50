#!/usr/bin/env bash
# Checks that the modules of src/ include one way only: from a layer to its
# own or a lower one, as scripts/layers.txt places them, except for the
# upward includes that list names with a reason.
# A module is a file name without its endings: position.h and position.cpp are
# the module position. An arrow is one module including another (any of its
# files including any of the other's), counted once.
# Prints the arrows, the upward ones and the largest cycle (the largest set of
# modules that each reach all the others), then any fault. Fails on an upward
# include not allowed, a module the list does not place (or places twice), a
# placed module with no file, and an allowance that names no upward include.
# Usage: check_layers.sh [SOURCE_DIR [LAYERS_FILE]]   (default: src/ and scripts/layers.txt)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=${1:-$repo/src}
layers_file=${2:-$repo/scripts/layers.txt}
[ -d "$source_dir" ] || { echo "check_layers: no directory $source_dir" >&2; exit 2; }
[ -f "$layers_file" ] || { echo "check_layers: no layer list $layers_file" >&2; exit 2; }

exec python3 - "$source_dir" "$layers_file" << 'PYTHON'
import os
import re
import sys

source_dir, layers_file = sys.argv[1], sys.argv[2]
faults = []


def module_of(name):
    """The module of a file name: the name up to its first dot."""
    return os.path.basename(name).split(".", 1)[0]


# The list: "layer NAME: MODULE..." lines, lowest layer first (a layer may go
# on over several lines), and "allow FROM -> TO: REASON" lines.
layer_names = []
layer_of = {}
allowed = {}
with open(layers_file, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"{layers_file}:{number}"
        m = re.fullmatch(r"layer\s+([\w-]+)\s*:(.*)", line)
        if m:
            name = m.group(1)
            if name not in layer_names:
                layer_names.append(name)
            for module in m.group(2).split():
                if module in layer_of:
                    faults.append(f"{where}: {module} is placed twice "
                                  f"({layer_of[module]} and {name})")
                layer_of[module] = name
            continue
        m = re.fullmatch(r"allow\s+(\w+)\s*->\s*(\w+)\s*:(.*)", line)
        if m:
            arrow = (m.group(1), m.group(2))
            reason = m.group(3).strip()
            if not reason:
                faults.append(f"{where}: the allowance {arrow[0]} -> {arrow[1]} gives no reason")
            if arrow in allowed:
                faults.append(f"{where}: {arrow[0]} -> {arrow[1]} is allowed twice")
            allowed[arrow] = reason
            continue
        print(f"check_layers: {where}: neither a layer nor an allowance: {raw.rstrip()}",
              file=sys.stderr)
        sys.exit(2)
rank = {name: index for index, name in enumerate(layer_names)}

# The modules and their arrows, from the quoted includes of every file.
files = sorted(f for f in os.listdir(source_dir)
               if os.path.isfile(os.path.join(source_dir, f)))
modules = sorted({module_of(f) for f in files})
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
arrows = {}  # (from, to) -> the first "file:line" that includes
for name in files:
    with open(os.path.join(source_dir, name), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = include.match(line)
            if not m:
                continue
            target = m.group(1)
            if not os.path.isfile(os.path.join(source_dir, os.path.basename(target))):
                continue  # not one of ours (a library header)
            arrow = (module_of(name), module_of(target))
            if arrow[0] != arrow[1]:
                arrows.setdefault(arrow, f"{name}:{number}")

for module in modules:
    if module not in layer_of:
        faults.append(f"{module} is in no layer: place it in {layers_file}")
for module in sorted(set(layer_of) - set(modules)):
    faults.append(f"{module} is placed but has no file in {source_dir}")

upward = sorted(a for a in arrows
                if a[0] in layer_of and a[1] in layer_of
                and rank[layer_of[a[0]]] < rank[layer_of[a[1]]])
for a in upward:
    if a not in allowed:
        faults.append(f"{arrows[a]}: {a[0]} ({layer_of[a[0]]}) includes {a[1]} "
                      f"({layer_of[a[1]]}), a higher layer")
for a in sorted(set(allowed) - set(upward)):
    faults.append(f"the allowance {a[0]} -> {a[1]} names no upward include: remove it")


def strongly_connected(nodes, edges):
    """Tarjan's components of the graph, each a sorted list."""
    successors = {n: [] for n in nodes}
    for a, b in edges:
        if a in successors and b in successors:
            successors[a].append(b)
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in successors[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            found.append(sorted(component))

    for node in nodes:
        if node not in index:
            visit(node)
    return found


largest = max(strongly_connected(modules, arrows), key=len, default=[])
print(f"modules: {len(modules)} in {len(layer_names)} layers")
print(f"include arrows: {len(arrows)}")
print(f"upward arrows: {len(upward)} ({len(allowed)} allowed)")
members = " ".join(largest) if len(largest) > 1 else "no cycle"
print(f"largest cycle: {len(largest)} module{'s' if len(largest) != 1 else ''} ({members})")
for fault in faults:
    print(f"check_layers: {fault}", file=sys.stderr)
if faults:
    print(f"check_layers: {len(faults)} faults", file=sys.stderr)
    sys.exit(1)
PYTHON
