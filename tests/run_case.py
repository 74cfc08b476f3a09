#!/usr/bin/env python3
"""Runs one language or console case and compares what zef prints.

    run_case.py ZEF CASE

CASE is a script `name.zef` (run as `zef name.zef`) or a console session
`name.in` (piped into `zef`). Beside it: `name.out`, the exact expected
standard output, and optionally `name.status`, the expected exit status
(0 when absent), and `name.args`, extra command-line arguments, one a line.
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    zef, case = sys.argv[1], sys.argv[2]
    base, kind = os.path.splitext(case)
    expected = open(base + ".out", encoding="utf-8", newline="").read()
    status = int(open(base + ".status").read().strip()) if os.path.exists(base + ".status") else 0
    args = []
    if os.path.exists(base + ".args"):
        args = [a for a in open(base + ".args", encoding="utf-8").read().split("\n") if a]
    if kind == ".zef":
        command, stdin = [zef, os.path.basename(case)] + args, subprocess.DEVNULL
    else:
        command, stdin = [zef] + args, open(case, "rb")
    # A case never touches the user's home: the console keeps its
    # configuration under HOME.
    home = tempfile.mkdtemp(prefix="zef-case-home-")
    try:
        run = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             cwd=os.path.dirname(os.path.abspath(case)), timeout=120,
                             env=dict(os.environ, HOME=home))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    actual = run.stdout.decode("utf-8", "replace")
    failed = False
    if actual != expected:
        failed = True
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                                   "expected", "actual"))
    if run.returncode != status and run.returncode != status % 256:
        failed = True
        print(f"exit status {run.returncode}, expected {status}")
    if run.stderr:
        sys.stdout.write(run.stderr.decode("utf-8", "replace"))
    return 1 if failed else 0


sys.exit(main())
