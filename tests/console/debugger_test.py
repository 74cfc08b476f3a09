#!/usr/bin/env python3
"""Drives the debugger at its own prompt in a real terminal, with the
session helpers of terminal_test.

    debugger_test.py ZEF
"""
import sys

from terminal_test import SESSION, check, console, entered, keys, last_prompt_line, lines, run_checks, screen, \
    tmux, typed, wait_for

# The lines of the debugger's help, as the terminal shows their beginnings.
USAGE = ["`help` or `?`:", "`next` or `n`", "`continue` or `c`:", "`quit` or `q`:", "`stack` or `s`:",
         "`parents` or `p`:", "`:word`:", "`:a/b/c`:", "`watch <word1>", "`-watch <word1>",
         "`+stack`  or `+s`:", "`-stack`  or `-s`:", "`+locals` or `+l`:", "`-locals` or `-l`:",
         "`+indent` or `+i`:", "`-indent` or `-i`:"]


def last_line():
    shown = [l for l in lines() if l]
    return shown[-1] if shown else ""


def answered(text, what, shown=None):
    """Types a command at the debugger's prompt and waits for what it shows
    (or for any change) and the next prompt."""
    before = screen()
    typed(text)
    keys("Enter")
    wait_for(lambda s: s != before and last_line() == "debug>" and (shown is None or shown in s), what)


def checks(zef, home):
    with console(zef, home):
        typed("debug [a: 1 b: 2]")
        keys("Enter")
        wait_for(lambda s: "-----> EVAL a:" in s and "debug>" in s, "the first event and the prompt")

        tmux("clear-history", "-t", SESSION)
        keys("C-l")
        answered("help", "the help", "`-indent` or `-i`")
        shown = [l.strip() for l in lines()]
        found = [u for u in USAGE if sum(1 for l in shown if l.startswith(u)) == 1]
        check(found == USAGE, f"help lines found: {found}")

        answered("xyz", "the answer to an unknown command", "Unknown command!")

        # Enter goes on event by event, past the set of a.
        for _ in range(20):
            if "-----> EVAL b:" in lines():
                break
            answered("", "the next event")
        check("-----> EVAL b:" in lines(), "no event after the set of a")
        answered(":a", "the value of a", "\n== 1\n")

        typed("c")
        keys("Enter")
        wait_for(lambda s: last_prompt_line() == ">>", "the console's prompt after continue")

        # Nothing typed at the debugger's prompt stays in the history.
        keys("Up")
        wait_for(lambda s: last_prompt_line() == ">> debug [a: 1 b: 2]", "the debugged line recalled")
        keys("Enter")
        wait_for(lambda s: last_line() == "debug>", "the prompt of the second run")
        typed("q")
        keys("Enter")
        wait_for(lambda s: "(halted)" in s and last_prompt_line() == ">>", "(halted) after quit")
        entered("system/console/history", '== ["system/console/history" "debug [a: 1 b: 2]"]',
                "the history without the commands")
    print("the debugger behaved at its prompt")


def main():
    return run_checks(checks, "zef-debugger-home-")


if __name__ == "__main__":
    sys.exit(main())
