#!/usr/bin/env python3
"""ask and input at Ctrl-C and Ctrl-D in a real terminal: a tmux pane
running a shell, a script and a console session that ask for a line.

    ask_test.py ZEF

In a script Ctrl-C ends the process as it does anywhere else in it (status
130) and Ctrl-D on an empty line makes ask answer none; at the console an
ask in the code typed is halted by Ctrl-C and answers none at Ctrl-D, while
at the console's own prompt both still quit.
"""
import os
import sys

from tmux_pane import Pane, main, script_writer

SESSION = f"zef-ask-test-{os.getpid()}"

ASKING = """Zef []
x: ask "name> "
print ["got" mold x]
y: input
print ["then" mold y]
"""

# Keys at ask's prompt and at input's, and the lines the script leaves
# before its status.
SCRIPT_CASES = [
    (["bob", "Enter"], ["C-d"], ['got "bob"', "then none"], 0),
    (["C-d"], ["sue", "Enter"], ["got none", 'then "sue"'], 0),
    (["C-c"], [], [], 130),
    (["bob", "C-c"], [], [], 130),
    (["bob", "Enter"], ["C-c"], ['got "bob"'], 130),
]


def press(pane, keys):
    for key in keys:
        if key in ("Enter", "C-c", "C-d"):
            pane.keys(key)
        else:
            pane.typed(key)


def checks(zef, work):
    pane = PANE
    pane.start(80, 24)
    script = script_writer(work)("ask.zef", ASKING)
    for at_ask, at_input, printed, status in SCRIPT_CASES:
        what = f"{at_ask} then {at_input}"
        # A shell of its own reports the status of a zef that SIGINT ended.
        pane.shell_line(f"sh -c 'HOME={work} {zef} {script}; echo \"[exit $?]\"'")
        pane.wait_for(lambda: "name>" in pane.rows(), "ask's prompt")
        press(pane, at_ask)
        if at_input:
            # input has no prompt: the line ask printed shows it waiting.
            pane.wait_for(lambda: any(r.startswith("got") for r in pane.rows()), "input waiting")
            press(pane, at_input)
        pane.wait_for(lambda: any(r.startswith("[exit") for r in pane.rows()), f"the end after {what}")
        rows = pane.rows()
        end = next(i for i, r in enumerate(rows) if r.startswith("[exit"))
        shown = [r for r in rows[1:end] if r.startswith(("got", "then"))]
        pane.check(shown == printed, f"{what} printed {shown}, not {printed}")
        pane.check(rows[end] == f"[exit {status}]", f"{what} ended with {rows[end]}")
        pane.terminal_given_back(what)

    # At the console: the ask of a typed line is halted by Ctrl-C with the
    # session's values in place, and answers none at Ctrl-D.
    pane.shell_line(f"HOME={work} {zef}; echo \"[exit $?]\"")
    pane.wait_for(lambda: any(r.startswith(">>") for r in pane.rows()), "the console's prompt")
    for line in ["n: 7", 'x: ask "name> "']:
        pane.typed(line)
        pane.keys("Enter")
    pane.wait_for(lambda: "name>" in pane.rows(), "the ask's prompt")
    pane.keys("C-c")
    pane.wait_for(lambda: "(halted)" in pane.screen(), "(halted) after Ctrl-C at ask")
    pane.typed('reduce [n value? quote x]')
    pane.keys("Enter")
    pane.wait_for(lambda: "== [7 false]" in pane.screen(), "the session after the halt")
    pane.typed('x: ask "name> "')
    pane.keys("Enter")
    pane.wait_for(lambda: pane.rows().count("name>") == 2, "the second ask's prompt")
    pane.keys("C-d")
    pane.wait_for(lambda: "== none" in pane.screen(), "none after Ctrl-D at ask")
    pane.keys("C-c")
    pane.wait_for(lambda: "[exit 0]" in pane.screen(), "Ctrl-C at the prompt quitting")
    print("ask and input ended as their keys asked")


PANE = Pane(SESSION, f"{SESSION}-server")

if __name__ == "__main__":
    sys.exit(main(PANE, checks, "zef-ask-test-"))
