#!/usr/bin/env python3
"""Tab completion, about/debug, a refused column count and quitting, in a
real terminal of 100x30 whose current directory holds two files that
share a beginning; the session helpers of terminal_test.

    completion_test.py ZEF
"""
import os
import sys

from terminal_test import SESSION, check, console, keys, last_prompt_line, lines, run_checks, tmux, typed, \
    wait_for


def checks(zef, home):
    work = os.path.join(home, "work")
    os.mkdir(work)
    for name in ("alpha.txt", "alps.txt"):
        open(os.path.join(work, name), "w").close()
    os.chdir(work)
    with console(zef, home) as session:
        tmux("resize-window", "-t", SESSION, "-x", "100", "-y", "30")
        wait_for(lambda s: tmux("display-message", "-p", "-t", SESSION, "#{pane_width}").stdout.strip()
                 == "100", "the window of 100 columns")

        # Several files: the row of candidates, then the prompt with their
        # common beginning.
        typed("read %al")
        keys("Tab")
        wait_for(lambda s: ">> alpha.txt alps.txt" in lines() and last_prompt_line() == ">> read %alp",
                 "the candidates and the completed prompt")
        keys(*["BSpace"] * len("read %alp"))
        wait_for(lambda s: last_prompt_line() == ">>", "the emptied line")

        # A refinement of a function, then what it prints.
        typed("about/de")
        keys("Tab")
        wait_for(lambda s: last_prompt_line() == ">> about/debug", "the completed refinement")
        keys("Enter")
        wait_for(lambda s: "-" * 44 in lines(), "the closing line of about/debug")
        shown = lines()
        check("-----------ZEF & PLATFORM VERSION-----------" in shown, "the heading of about/debug")
        check(any(l.startswith('ZEF: [ branch: "') for l in shown), "the ZEF line")
        check(any(l.startswith('PLATFORM: [ name: "Linux') and "OS: 'Linux arch: 'x86-64" in l
                  for l in shown), "the PLATFORM line")

        # Fewer than one column is refused and the console goes on.
        typed("list-dir/col %. -1")
        keys("Enter")
        wait_for(lambda s: any(l.startswith("*** Script Error:") for l in lines())
                 and last_prompt_line() == ">>", "the error report and the prompt")

        typed("q")
        keys("Enter")
        wait_for(lambda s: "[exit 0]" in s, "the exit status 0")
        stty = os.path.join(home, "stty-after")
        wait_for(lambda s: os.path.exists(stty), "the terminal's settings after the end")
        settings = open(stty).read().split()
        check("icanon" in settings and "echo" in settings, f"stty -a after q: {settings}")


if __name__ == "__main__":
    sys.exit(run_checks(checks, "zef-completion-"))
