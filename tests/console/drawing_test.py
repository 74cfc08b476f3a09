#!/usr/bin/env python3
"""Styled text, DRAW blocks and the colour requester in a real terminal,
read back from a tmux pane of 100x30 with their escapes: a rich-text face's
bold run, a base's box, a circle, a shadow, a drawing that fails at its
first frame, and the requester's answers to Esc and Enter.

    drawing_test.py ZEF
"""
import os
import sys

from tmux_pane import Pane, main, script_writer

SESSION = f"zef-drawing-test-{os.getpid()}"
pane = Pane(SESSION, f"{SESSION}-server")
rows, check, wait_for, keys = pane.rows, pane.check, pane.wait_for, pane.keys
shell_line, terminal_given_back = pane.shell_line, pane.terminal_given_back

RICH_TEXT = """Zef []
view [rich-text 12x1 data [b "bold" /b " plain"]]
"""

BOX = """Zef []
view [base 12x4 draw [pen 255.0.0 box 0x0 5x2]]
"""

CIRCLE = """Zef []
view [base 20x8 draw [circle 10x4 3]]
"""

SHADOW = """Zef []
view [box 10x5 draw [shadow 1x1 0.0.0 box 0x0 4x2]]
"""

# A line needs two points: the error at the first frame ends the loop level.
BAD_DRAW = """Zef []
view [base 10x3 draw [line 1x1]]
print "after"
"""

COLOR = """Zef []
probe request-color
probe request-color
probe request-color/color 255.0.0
"""

ESC = "\x1b"


def styled_rows():
    return pane.screen(True).split("\n")


def cells(row):
    """The characters of a captured row with the background each shows
    (None for the default)."""
    out, background, i = [], None, 0
    while i < len(row):
        if row.startswith(ESC + "[", i):
            end = row.index("m", i)
            codes = row[i + 2:end].split(";")
            j = 0
            while j < len(codes):
                if codes[j] in ("0", "", "49"):
                    background = None
                elif codes[j] == "48" and j + 2 < len(codes) and codes[j + 1] == "5":
                    background = int(codes[j + 2])
                    j += 2
                elif codes[j] == "38" and j + 2 < len(codes):
                    j += 2
                j += 1
            i = end + 1
        else:
            out.append((row[i], background))
            i += 1
    return out


def value_row(label):
    """The number shown beside a label of the newest colour requester."""
    for row in reversed(rows()):
        at = row.find(" " + label + "  ")
        if at >= 0:
            return row[at:].rstrip("│ ").split()[-1]
    return None


def checks(zef, work):
    script = script_writer(work)
    rich = script("rich.zef", RICH_TEXT)
    box = script("box.zef", BOX)
    pane.start(100, 30)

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

    # A circle of radius 3 spans 13 columns and 7 rows.
    shell_line(f"{zef} {script('circle.zef', CIRCLE)}")
    def blocks():
        return [(y, x) for y, row in enumerate(rows()) for x, c in enumerate(row) if c == "█"]
    wait_for(lambda: len({y for y, _ in blocks()}) == 7, "the circle")
    columns = [x for _, x in blocks()]
    check(max(columns) - min(columns) + 1 == 13, f"the circle's columns: {sorted(set(columns))}")
    keys("Escape")
    terminal_given_back("Esc on the circle")

    # The shadow falls one cell right of and below the box, never on it.
    shell_line(f"{zef} {script('shadow.zef', SHADOW)}")
    wait_for(lambda: len(rows()) > 4 and rows()[2] == " ┌───┐", "the shadowed box")
    drawn = [cells(r) for r in styled_rows()[2:6]]
    for y, row in enumerate(drawn[:3]):
        for x, (c, background) in enumerate(row):
            if c in "┌┐└┘─│":
                check(background != 16, f"a shadow on the box at {x},{y}: {row}")
    check(drawn[1][6] == (" ", 16) and drawn[2][6] == (" ", 16), f"right of the box: {drawn[1:3]}")
    check(all(drawn[3][x] == (" ", 16) for x in range(2, 7)), f"below the box: {drawn[3]}")
    keys("Escape")
    terminal_given_back("Esc on the shadowed box")

    shell_line(f"{zef} {script('bad.zef', BAD_DRAW)}")
    wait_for(lambda: "after" in rows()[1:3], "the script going on after the window")
    check(not any("Error" in r for r in rows()), "a report of the failed drawing")
    terminal_given_back("a drawing that fails")

    # Esc answers none, Enter the colour shown; /color shows its channels.
    shell_line(f"{zef} {script('color.zef', COLOR)}")
    wait_for(lambda: value_row("H") is not None, "the colour requester")
    keys("Escape")
    wait_for(lambda: "none" in rows(), "none after Esc")
    wait_for(lambda: value_row("H") is not None, "the colour requester again")
    keys("Enter")
    wait_for(lambda: "255.255.255" in rows(), "white after Enter")
    wait_for(lambda: value_row("S") == "100", "the red requester")
    check([value_row(k) for k in "HSVR"] == ["0", "100", "100", "255"],
          f"H, S, V and R of 255.0.0: {[value_row(k) for k in 'HSVR']}")
    keys("Escape")
    terminal_given_back("Esc on the colour requester")


if __name__ == "__main__":
    sys.exit(main(pane, checks, "zef-drawing-"))
