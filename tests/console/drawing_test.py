#!/usr/bin/env python3
"""Styled text and DRAW blocks in a real terminal: a rich-text face's bold
run and a base's DRAW box, read back from a tmux pane of 100x30 with their
escapes, and Esc closing each window.

    drawing_test.py ZEF
"""
import sys

import view_test as pane
from view_test import check, keys, rows, shell_line, terminal_given_back, tmux, wait_for

RICH_TEXT = """Zef []
view [rich-text 12x1 data [b "bold" /b " plain"]]
"""

BOX = """Zef []
view [base 12x4 draw [pen 255.0.0 box 0x0 5x2]]
"""

ESC = "\x1b"


def styled_rows():
    return tmux("capture-pane", "-p", "-e", "-t", pane.SESSION).stdout.split("\n")


def checks(zef, work):
    rich = pane.write_script(work, "rich.zef", RICH_TEXT)
    box = pane.write_script(work, "box.zef", BOX)
    pane.start_shell()

    # The bold run carries SGR 1 and the plain run none.
    shell_line(f"{zef} {rich}")
    wait_for(lambda: len(rows()) > 2 and rows()[2] == " bold plain", "the rich-text row")
    row = styled_rows()[2]
    bold, plain = row.find("bold"), row.find(" plain")
    check(ESC + "[1m" in row[:bold], f"bold without SGR 1: {row!r}")
    check(row.rfind(ESC + "[1m") < bold, f"SGR 1 after the bold run: {row!r}")
    reset = max(row.rfind(ESC + "[0m", 0, plain), row.rfind(ESC + "[22m", 0, plain))
    check(reset > bold, f"the plain run still bold: {row!r}")
    keys("Escape")
    terminal_given_back("Esc on the rich-text window")

    # The box lands on the base, in the pen's colour over the base's.
    shell_line(f"{zef} {box}")
    drawn = [" ┌────┐", " │    │", " └────┘"]
    wait_for(lambda: len(rows()) > 4 and rows()[2:5] == drawn, "the box on the base")
    for row in styled_rows()[2:5]:
        check(ESC + "[38;5;196m" in row and ESC + "[48;5;244m" in row,
              f"the box's colours: {row!r}")
    keys("Escape")
    terminal_given_back("Esc on the drawing window")


def main():
    return pane.run(checks, "zef-drawing-")


if __name__ == "__main__":
    sys.exit(main())
