#!/usr/bin/env python3
"""Checks that the source folders are layers whose includes run one way.

  tools/layers.py            prints the includes that run up the layers,
                             each folder pair's count and the folder cycles
  tools/layers.py --check    exits 1 when an include runs up the layers and
                             is not listed in tools/layer_debt.txt

The folders are ordered from the bottom up (LAYERS): a file may include a
header of its own folder or of a folder below it. A folder's subfolders
(runtime/core/names, the datatype families) belong to its layer unless
LAYERS names them too. An include that runs up makes the two folders a
cycle, and a source under runtime/ that no layer holds fails the check.
tools/layer_debt.txt lists the includes allowed to run up while they wait
for their move, one "file -> header" a line (none today); any other fails
the check, and a listed one that is gone is reported, so that its line can
go.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEBT = os.path.join(ROOT, "tools", "layer_debt.txt")

# From the bottom up: the Unicode tables and the plain UTF-8 coders (they
# raise nothing and allocate nothing); the OS layer (console writes, the
# process and its fatal exit, the clock, the environment and current
# directory, virtual memory, child processes, descriptor-level file io),
# which knows nothing of cells; the base (cells and values, memory and
# series buffers, the external resources, the error catalog and the one
# way out, and the late-bound services through which lower folders reach
# the evaluator); the core (blocks, text, the datatype registry, the
# argument and call stacks, the image buffer, with the names and the
# collector in folders of their own, since they and the rest of the core
# include each other); codecs (image coders among them); the datatypes, by
# family; the lexer; the evaluator (interpreter, calls, plans and their
# runner, paths, exits, traces, actions, the natives table); PARSE; the
# natives; the platform services above the OS layer (HTTP, the clipboard,
# the terminal and line editor, the system as values); the library's
# routines, the terminal GUI backend, the console, the start-up, and what
# only tests or measures the rest.
LAYERS = [
    "runtime/unicode",
    "runtime/os",
    "runtime/base",
    "runtime/core",
    "runtime/codecs",
    "runtime/datatypes",
    "runtime/lexer",
    "runtime/eval",
    "runtime/parse",
    "runtime/natives",
    "runtime/platform",
    "library",
    "gui",
    "console",
    "boot",
    "tests/unit",
    "tests/boot",
    "tests/fuzz",
    "bench",
]
RANK = {folder: i for i, folder in enumerate(LAYERS)}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def layer(path):
    """The layer folder that holds a path: its nearest folder that LAYERS names."""
    folder = os.path.dirname(path)
    while folder and folder not in RANK:
        folder = os.path.dirname(folder)
    return folder or None


def sources(top):
    """The .h and .cpp files under a folder, as paths from the root."""
    found = []
    for folder, dirs, names in os.walk(os.path.join(ROOT, top)):
        dirs.sort()
        rel = os.path.relpath(folder, ROOT)
        found += [rel + "/" + n for n in sorted(names) if n.endswith((".h", ".cpp"))]
    return found


def includes():
    """Every (file, header) include between two layer folders, as paths from the root."""
    found = []
    for folder in LAYERS:
        for source in sources(folder):
            if layer(source) != folder:
                continue
            with open(os.path.join(ROOT, source), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and layer(m.group(1)):
                        found.append((source, m.group(1)))
    return found


def upward(edges):
    return [(s, h) for s, h in edges if RANK[layer(h)] > RANK[layer(s)]]


def read_debt():
    listed = set()
    if not os.path.exists(DEBT):
        return listed
    with open(DEBT, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                source, header = (part.strip() for part in line.split("->"))
                listed.add((source, header))
    return listed


def folder_cycles(edges):
    """The strongly connected sets of two or more folders (Tarjan)."""
    graph = {folder: set() for folder in LAYERS}
    for s, h in edges:
        a, b = layer(s), layer(h)
        if a != b:
            graph[a].add(b)
    index, low, stack, on_stack, sets = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                sets.append(sorted(group, key=RANK.get))

    for v in LAYERS:
        if v not in index:
            visit(v)
    return sets


def main():
    edges = includes()
    up = upward(edges)
    listed = read_debt()
    new = sorted(set(up) - listed)
    gone = sorted(listed - set(up))
    stray = [s for s in sources("runtime") if not layer(s)]
    if "--check" in sys.argv[1:]:
        for s, h in new:
            print(f"{s} -> {h}: includes a header of a layer above its own")
        for s, h in gone:
            print(f"{s} -> {h}: no longer runs up; its line in tools/layer_debt.txt can go")
        for s in stray:
            print(f"{s}: in no layer (see LAYERS in tools/layers.py)")
        if new:
            print(f"{len(new)} include(s) run up the layers (see LAYERS in tools/layers.py)")
        return 1 if new or stray else 0
    pairs = {}
    for s, h in up:
        key = (layer(s), layer(h))
        pairs[key] = pairs.get(key, 0) + 1
    for (a, b), n in sorted(pairs.items(), key=lambda kv: (RANK[kv[0][0]], RANK[kv[0][1]])):
        print(f"{a} -> {b}: {n}")
    for group in folder_cycles(edges):
        print("cycle: " + " <-> ".join(group))
    for s, h in new:
        print(f"not listed: {s} -> {h}")
    for s in stray:
        print(f"in no layer: {s}")
    print(f"{len(up)} include(s) run up, {len(new)} of them not listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
