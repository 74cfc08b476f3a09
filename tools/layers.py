#!/usr/bin/env python3
"""Checks that the source folders are layers whose includes run one way.

  tools/layers.py            prints the includes that run up the layers,
                             each folder pair's count and the folder cycles
  tools/layers.py --check    exits 1 when an include runs up the layers and
                             is not listed in tools/layer_debt.txt

The folders are ordered from the bottom up (LAYERS): a file may include a
header of its own folder or of a folder below it. An include that runs up
makes the two folders a cycle. tools/layer_debt.txt lists the includes
allowed to run up while they wait for their move, one "file -> header" a
line (none today); any other fails the check, and a listed one that is
gone is reported, so that its line can go.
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
# which knows nothing of cells; the core (cells, memory, the collector,
# symbols, contexts, words, blocks, the argument and call stacks, the
# string conversions, the image buffer, and the late-bound services through
# which lower folders reach the evaluator and the lexer); codecs (image
# coders among them); the datatypes; the evaluator (actions, natives,
# lexer, interpreter); the platform services above the OS layer (HTTP, the
# clipboard, the terminal and line editor, the system as values); the
# library's routines, the terminal GUI backend, the console, the start-up,
# and what only tests or measures the rest.
LAYERS = [
    "runtime/unicode",
    "runtime/os",
    "runtime",
    "runtime/codecs",
    "runtime/datatypes",
    "runtime/eval",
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


def includes():
    """Every (file, header) include between two layer folders, as paths from the root."""
    found = []
    for folder in LAYERS:
        path = os.path.join(ROOT, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            source = folder + "/" + name
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and os.path.dirname(m.group(1)) in RANK:
                        found.append((source, m.group(1)))
    return found


def upward(edges):
    return [(s, h) for s, h in edges if RANK[os.path.dirname(h)] > RANK[os.path.dirname(s)]]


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
        a, b = os.path.dirname(s), os.path.dirname(h)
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
    if "--check" in sys.argv[1:]:
        for s, h in new:
            print(f"{s} -> {h}: includes a header of a layer above its own")
        for s, h in gone:
            print(f"{s} -> {h}: no longer runs up; its line in tools/layer_debt.txt can go")
        if new:
            print(f"{len(new)} include(s) run up the layers (see LAYERS in tools/layers.py)")
            return 1
        return 0
    pairs = {}
    for s, h in up:
        key = (os.path.dirname(s), os.path.dirname(h))
        pairs[key] = pairs.get(key, 0) + 1
    for (a, b), n in sorted(pairs.items(), key=lambda kv: (RANK[kv[0][0]], RANK[kv[0][1]])):
        print(f"{a} -> {b}: {n}")
    for group in folder_cycles(edges):
        print("cycle: " + " <-> ".join(group))
    for s, h in new:
        print(f"not listed: {s} -> {h}")
    print(f"{len(up)} include(s) run up, {len(new)} of them not listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
