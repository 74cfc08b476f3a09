#!/usr/bin/env python3
"""Runs one language or console case and compares what zef prints.

    run_case.py ZEF CASE

CASE is a script `name.zef` (run as `zef name.zef`) or a console session
`name.in` (piped into `zef`). Beside it: `name.out`, the exact expected
standard output, and optionally `name.status`, the expected exit status
(0 when absent), `name.args`, extra command-line arguments, one a line, and
`name.env`, environment variables for the run, one `NAME=value` a line.

When the output differs, the report names the script and the line of the
statement that printed the first line that differs: a line the prelude's
`show` printed starts with its case's code, which is found in the script;
any other line is traced to its statement by running ever longer beginnings
of the script until one prints it.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

CONTEXT = 3  # lines of output shown around the first difference
# Every case runs in well under a minute in every pass, the stressed one
# too; a run this long is a hang to find, and ctest's own limit is above it.
TIMEOUT = 240


def read(path):
    return open(path, encoding="utf-8", newline="").read()


class case:
    def __init__(self, zef, path):
        self.zef, self.path = zef, path
        self.base, self.kind = os.path.splitext(path)
        self.directory = os.path.dirname(os.path.abspath(path))
        self.args, self.env = [], {}
        if os.path.exists(self.base + ".args"):
            self.args = [a for a in read(self.base + ".args").split("\n") if a]
        if os.path.exists(self.base + ".env"):
            for line in read(self.base + ".env").split("\n"):
                if "=" in line:
                    name, value = line.split("=", 1)
                    self.env[name] = value

    def run(self, script=None):
        """Runs the case (or another script of its directory) and answers the
        completed process."""
        if self.kind == ".zef":
            command = [self.zef, os.path.basename(script or self.path)] + self.args
            stdin = subprocess.DEVNULL
        else:
            command, stdin = [self.zef] + self.args, open(self.path, "rb")
        # A case never touches the user's home: the console keeps its
        # configuration under HOME.
        home = tempfile.mkdtemp(prefix="zef-case-home-")
        try:
            return subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=self.directory,
                                  timeout=TIMEOUT,
                                  env=dict(os.environ, HOME=home, **self.env))
        finally:
            shutil.rmtree(home, ignore_errors=True)


def first_difference(expected, actual):
    for i, (e, a) in enumerate(zip(expected, actual)):
        if e != a:
            return i
    return min(len(expected), len(actual))


def squeezed(text):
    """The text with white space runs made one space and none inside the
    brackets' edges, as mold/flat writes a block; answers it and, for each
    of its characters, the index in the text it came from."""
    out, origin = [], []
    for i, c in enumerate(text):
        if c.isspace():
            if not out or out[-1] in " [(":
                continue
            out.append(" ")
        elif c in "])" and out and out[-1] == " ":
            out[-1] = c
            origin[-1] = i
            continue
        else:
            out.append(c)
        origin.append(i)
    return "".join(out), origin


CASE_LINE = re.compile(r"^(\[.*?\]) -> ")


def last_case(script_text, output, index):
    """The script line of the last case that the prelude's show printed at
    or before output line `index`, found by its code; None when there is
    none or its code is not found."""
    flat, origin = squeezed(script_text)
    at, found = 0, None
    for line in output[: index + 1]:
        match = CASE_LINE.match(line)
        if not match:
            continue
        where = flat.find(match.group(1), at)
        if where < 0:
            found = None
            continue
        at = where + 1
        found = script_text.count("\n", 0, origin[where]) + 1
    return found


def statement_ends(lines):
    """The line counts after which every block, paren and string of the
    script is closed: the beginnings of the script that load."""
    depth, braces, ends = 0, 0, []
    for n, line in enumerate(lines, 1):
        i, quoted = 0, False
        while i < len(line):
            c = line[i]
            if c == "^" and (quoted or braces):
                i += 1
            elif quoted:
                quoted = c != '"'
            elif braces:
                braces += {"{": 1, "}": -1}.get(c, 0)
            elif c == ";":
                break
            elif c == '"':
                quoted = True
            elif c == "{":
                braces = 1
            elif c in "[(":
                depth += 1
            elif c in "])":
                depth -= 1
            i += 1
        if depth <= 0 and not braces:
            ends.append(n)
    return ends


def traced_statement(run_case, actual, index):
    """The first and last script line of the statement that printed output
    line `index` (the last line when the output is shorter): the shortest
    beginning of the script whose output matches the actual one that far.
    None when no beginning does."""
    lines = read(run_case.path).split("\n")
    wanted = actual[: index + 1]
    prefix = os.path.join(run_case.directory, f".{os.path.basename(run_case.base)}-{os.getpid()}.zef")

    def prints_it(count):
        with open(prefix, "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(lines[:count]) + "\n")
        try:
            out = run_case.run(prefix).stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            return False
        return out.splitlines(True)[: len(wanted)] == wanted

    ends = [0] + statement_ends(lines)
    try:
        if not prints_it(ends[-1]):
            return None
        low, high = 1, len(ends) - 1
        while low < high:
            middle = (low + high) // 2
            if prints_it(ends[middle]):
                high = middle
            else:
                low = middle + 1
    finally:
        if os.path.exists(prefix):
            os.remove(prefix)
    first = ends[low - 1] + 1
    while first < ends[low] and re.match(r"\s*(;|$)", lines[first - 1]):
        first += 1
    return first, ends[low]


def where(run_case, expected, actual, index):
    """The script line that printed the first differing output line, and
    what it holds."""
    script_text = read(run_case.path)
    for output in (expected, actual):
        if index < len(output) and CASE_LINE.match(output[index]):
            line = last_case(script_text, output, index)
            if line:
                return line
    if not actual:
        return None
    statement = traced_statement(run_case, actual, min(index, len(actual) - 1))
    if not statement:
        return None
    # A line of a case's result that spans lines: the case it belongs to.
    case_line = last_case(script_text, actual, min(index, len(actual) - 1))
    if case_line and statement[0] <= case_line <= statement[1]:
        return case_line
    return statement[0]


def report(run_case, expected_text, actual_text):
    expected, actual = expected_text.splitlines(True), actual_text.splitlines(True)
    index = first_difference(expected, actual)
    name = os.path.relpath(run_case.path)
    if name.startswith(".."):
        name = os.path.abspath(run_case.path)
    print(f"{name}: the output differs from {os.path.basename(run_case.base)}.out at line {index + 1}")
    if run_case.kind == ".zef":
        line = where(run_case, expected, actual, index)
        if line:
            print(f"{name}:{line}: {read(run_case.path).split(chr(10))[line - 1].strip()}")
    start = max(0, index - CONTEXT)
    for label, lines in (("expected", expected), ("actual", actual)):
        print(f"--- {label}, from line {start + 1}")
        shown = lines[start: index + CONTEXT + 1]
        for n, text in enumerate(shown, start + 1):
            print(("> " if n == index + 1 else "  ") + text.rstrip("\n"))
        if index >= len(lines):
            print("> (the output ends here)")
    # Lines that differ further on are shown too.
    later = [n for n, (e, a) in enumerate(zip(expected, actual)) if e != a and n > index + CONTEXT]
    if later or abs(len(expected) - len(actual)) > 1 + CONTEXT:
        print("--- the whole difference")
        sys.stdout.writelines(difflib.unified_diff(expected, actual, "expected", "actual"))


def main():
    run_case = case(sys.argv[1], sys.argv[2])
    expected = read(run_case.base + ".out")
    status = 0
    if os.path.exists(run_case.base + ".status"):
        status = int(read(run_case.base + ".status").strip())
    try:
        run = run_case.run()
    except subprocess.TimeoutExpired:
        print(f"{os.path.relpath(run_case.path)}: no end after {TIMEOUT} s")
        return 1
    actual = run.stdout.decode("utf-8", "replace")
    failed = False
    if actual != expected:
        failed = True
        report(run_case, expected, actual)
    if run.returncode != status and run.returncode != status % 256:
        failed = True
        print(f"exit status {run.returncode}, expected {status}")
    if run.stderr:
        sys.stdout.write(run.stderr.decode("utf-8", "replace"))
    return 1 if failed else 0


sys.exit(main())
