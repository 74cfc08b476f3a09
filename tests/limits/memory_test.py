#!/usr/bin/env python3
"""zef under caps on its address space, each run in a shell of its own
that sets the cap with `ulimit -v`:

    memory_test.py ZEF

It starts and runs a script under caps of 1 and 2 GB; filling memory in a
try gives the language's no-memory error under caps of 3, 4, 6 and 16 GB
(buffers that take address space without touching it, so the machine's
memory is not what runs out), and under a small cap with text that is
written, through the series frames; the error can be raised again and
the script goes on once the memory is let go; the node table grows past
its first reservation under a cap; an uncaught no-memory is reported as
the error it is; a cap too small to start under says so. Sanitizer builds
reserve terabytes of shadow memory and cannot run under a cap: there the
test says so and passes.
"""
import os
import subprocess
import sys
import tempfile

ZEF = sys.argv[1]

FILL = """Zef []
b: copy []
s: append/dup copy "" "x" 1000
loop 3 [
    r: try [forever [append b make binary! 3000000 append b copy s]]
    print [r/type r/id]
]
b: none
recycle
b: copy [] loop 100 [append b make binary! 3000000]
print ["after" length? b]
"""

WRITTEN = """Zef []
b: copy []
s: append/dup copy "" "x" 10000
r: try [forever [append b copy s]]
print [r/type r/id r/where]
print mold/flat r/near
b: none
recycle
print "after"
"""

NODES = """Zef []
b: copy []
repeat i 1500000 [append b to string! i]
recycle
print [length? b b/1 b/1234567 last b]
b: copy/part b 3
recycle
c: copy [] repeat i 700000 [append c to string! i]
print [mold b last c]
"""

UNCAUGHT = """Zef []
b: copy []
s: append/dup copy "" "x" 10000
forever [append b copy s]
"""

RUNS = """Zef []
print "ran"
"""

# (name, cap in kilobytes, script, expected output, expected status)
CASES = [
    ("starts under 1 GB", 1000000, RUNS, "ran\n", 0),
    ("starts under 2 GB", 2000000, RUNS, "ran\n", 0),
    ("too small to start", 30000, RUNS,
     "\n*** Runtime Error 94: out of memory\n*** at: 00000000h\n", 94),
    ("written text", 400000, WRITTEN,
     "internal no-memory copy\n[append b copy s]\nafter\n", 0),
    ("node table grows", 1000000, NODES,
     "1500000 1 1234567 1500000\n[\"1\" \"2\" \"3\"] 700000\n", 0),
    ("uncaught", 400000, UNCAUGHT,
     "*** Internal Error: not enough memory\n*** Where: copy\n*** Near : append b copy s\n"
     "*** Stack: launch try-do\n", 1),
] + [
    (f"fill under {gb} GB", gb * 1000000, FILL, "internal no-memory\n" * 3 + "after 100\n", 0)
    for gb in (3, 4, 6, 16)
]


def sanitized():
    linked = subprocess.run(["ldd", ZEF], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True).stdout
    return "libasan" in linked or "libtsan" in linked


def run(cap, script, work):
    path = os.path.join(work, "case.zef")
    with open(path, "w") as f:
        f.write(script)
    return subprocess.run(["sh", "-c", f'ulimit -v {cap} && exec "$0" "$1"', ZEF, path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=240)


def main():
    if sanitized():
        print("memory caps: a sanitizer build cannot run under a cap; 0 passed, 0 failed")
        return 0
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, cap, script, expected, status in CASES:
            done = run(cap, script, work)
            if done.stdout != expected or done.returncode != status:
                failed += 1
                print(f"FAIL {name}: status {done.returncode} (expected {status})\n"
                      f"--- got\n{done.stdout}--- expected\n{expected}")
    print(f"memory caps: {len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
