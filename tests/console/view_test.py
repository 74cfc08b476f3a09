#!/usr/bin/env python3
"""Windows in a real terminal: a tmux pane of 100x30 running a shell, a
script that views a window, keys and mouse reports sent with send-keys, the
screen and the pane's modes read back.

    view_test.py ZEF

Each way out (a key that unviews, quit/return from an actor, SIGTERM) must
leave the shell's terminal as it found it: the cursor shown, the main
screen, no mouse reporting, the line discipline cooked with echo.
"""
import os
import re
import sys
import time

from tmux_pane import PATIENCE, Pane, main, script_writer

SESSION = f"zef-view-test-{os.getpid()}"
SERVER = f"{SESSION}-server"

# The window: a 12x3 face holding "hello" at 1x1; q unviews it, x quits
# with status 3, e raises an error, p prints four lines and unviews, any
# other key shows itself.
WINDOW = """Zef []
view make face! [
    type: 'window size: 12x3 %s
    pane: reduce [t: make face! [type: 'text offset: 1x1 size: 10x1 text: "hello"]]
    actors: object [
        on-key: func [face event] [
            case [
                event/key = #"q" [unview]
                event/key = #"x" [quit/return 3]
                event/key = #"e" [1 / 0]
                event/key = #"p" [loop 4 [print "printed"] unview]
                true [t/text: mold event/key]
            ]
        ]
    ]
]
print "viewed"
"""

MOUSE = """Zef []
system/view/platform/mouse-event?: true
view make face! [
    type: 'window size: 20x8 flags: [fullscreen]
    pane: reduce [
        t: make face! [type: 'text offset: 1x1 size: 10x1 text: "hello"]
        make face! [type: 'base offset: 1x3 size: 10x3
            actors: object [on-down: func [face event] [t/text: mold event/offset]]]
    ]
    actors: object [on-key: func [face event] [if event/key = #"q" [unview]]]
]
"""

# Two timers: when the rate-3 face has fired three times, the rate-30 face
# has fired once a frame.
TIMERS = """Zef []
fast: slow: 0
view make face! [
    type: 'window size: 12x3
    pane: reduce [
        make face! [type: 'base offset: 0x0 size: 2x1 rate: 30
            actors: object [on-time: func [f e] [fast: fast + 1]]]
        make face! [type: 'base offset: 2x0 size: 2x1 rate: 3
            actors: object [on-time: func [f e] [slow: slow + 1 if slow = 3 [unview]]]]
    ]
]
print ["counted" fast slow]
"""

# Off a terminal: a window that a rate-2 timer closes.
CLOSED_BY_TIMER = """Zef []
print "before"
n: 0
view make face! [
    type: 'window size: 12x3 rate: 2
    pane: reduce [make face! [type: 'text offset: 1x1 size: 5x1 text: "hello"]]
    actors: object [on-time: func [face event] [n: n + 1 print ["tick" n] if n = 2 [unview]]]
]
print "after"
"""


pane = Pane(SESSION, SERVER)
screen, rows, modes, check = pane.screen, pane.rows, pane.modes, pane.check
wait_for, keys, shell_line = pane.wait_for, pane.keys, pane.shell_line
prompt_back, terminal_given_back = pane.prompt_back, pane.terminal_given_back


def window_row(text):
    return lambda: len(rows()) > 2 and rows()[2] == " " + text


def checks(zef, work):
    script = script_writer(work)

    inline = script("w.zef", WINDOW % "")
    full = script("wf.zef", WINDOW % "flags: [fullscreen]")
    pane.start(100, 30)

    # Inline, below the command line; each key shows as the actor molds it.
    shell_line(f"{zef} {inline}")
    wait_for(lambda: rows()[1:4] == ["", " hello", ""], "the inline window")
    check(modes()[0] == 0, "the cursor is hidden while the window shows")
    for key, shown in [("Up", "up"), ("F5", "F5"), ("é", '#"é"'), ("C-c", '#"^C"'), ("BTab", '#"^-"')]:
        keys(key)
        wait_for(window_row(shown), f"the key {key} shown as {shown}")
    keys("q")
    wait_for(lambda: "viewed" in rows(), "the script going on after unview")
    terminal_given_back("q")

    # An error in an actor is printed above the window, and keys still work.
    shell_line(f"{zef} {inline}")
    wait_for(lambda: rows()[2] == " hello", "the inline window")
    keys("e")
    wait_for(lambda: any(l.startswith("*** Math Error") for l in rows()), "the error report")
    wait_for(lambda: " hello" in rows()[3:], "the window below the report")
    keys("a")
    wait_for(lambda: ' #"a"' in rows(), "a key after the error")
    keys("q")
    terminal_given_back("an error in an actor")

    # Esc pressed just before a reply of the terminal, the two in one read:
    # the Esc still closes the window, and the reply types no keys.
    shell_line(f"{zef} {inline}")
    wait_for(lambda: rows()[2] == " hello", "the inline window")
    pane.sent(b"\x1b\x1b[5;1R")
    wait_for(lambda: "viewed" in rows(), "Esc before a cursor position report closing the window")
    check(rows()[2] == " hello", "no key shown before the window closed")
    terminal_given_back("Esc before a report")

    # Each line printed asks the terminal where the cursor went; the window
    # reads the replies before it gives the terminal back, so none arrives
    # to be echoed into the shell's line.
    shell_line(f"{zef} {inline}")
    wait_for(lambda: rows()[2] == " hello", "the inline window")
    keys("p")
    wait_for(lambda: "viewed" in rows(), "the lines printed and the window closed")
    prompt_back("p")
    time.sleep(0.3 * PATIENCE)
    check(not any(re.search(r"\[\d+;\d+R", l) for l in rows()), "no cursor report echoed")
    terminal_given_back("p")

    # Full-screen on the alternate screen, then the shell's screen back.
    shell_line(f"{zef} {full}")
    wait_for(lambda: modes()[1] == 1 and rows()[1] == " hello", "the full-screen window")
    keys("q")
    prompt_back("q in full-screen")
    check(rows()[0].startswith("$ ") and full in rows()[0], "the shell's screen is back")
    terminal_given_back("q in full-screen")

    # quit/return from an actor: the shell sees the status.
    shell_line(f"{zef} {full}; echo status $?")
    wait_for(lambda: modes()[1] == 1, "the full-screen window")
    keys("x")
    wait_for(lambda: "status 3" in rows(), "the status of quit/return 3")
    terminal_given_back("quit/return 3")

    # SIGTERM while full-screen.
    pid_file = os.path.join(work, "pid")
    shell_line(f"sh -c 'echo $$ > {pid_file}; exec {zef} {full}'")
    wait_for(lambda: modes()[1] == 1 and os.path.exists(pid_file), "the full-screen window")
    os.kill(int(open(pid_file).read()), 15)
    terminal_given_back("SIGTERM")

    # A press at column 3, row 5 lands at 1x1 of the base at 1x3.
    shell_line(f"{zef} {script('wm.zef', MOUSE)}")
    wait_for(lambda: modes()[1] == 1 and rows()[1] == " hello", "the full-screen window")
    check(modes()[3] == 1, "SGR mouse reports while shown")
    pane.sent(b"\x1b[<0;3;5M")
    wait_for(lambda: rows()[1] == " 1x1", "the offset of the press")
    keys("q")
    terminal_given_back("the mouse window")
    check(modes()[3] == 0, "no SGR mouse reports after")

    # Timers advance by frames: rate 30 fires 11 times for each of rate 3.
    # A collection at every safe point makes passes overrun their frame,
    # and a timer fires at most once a pass: then only the order holds.
    shell_line(f"{zef} {script('wt.zef', TIMERS)}")
    wait_for(lambda: any(l.startswith("counted") for l in rows()), "the counts")
    counted = [l for l in rows() if l.startswith("counted")][0].split()
    fast_expected = abs(int(counted[1]) - 33) <= 1 or (os.environ.get("ZEF_GC_STRESS") and int(counted[1]) >= 3)
    check(fast_expected and counted[2] == "3", f"the timer counts: {counted}")
    prompt_back("the timers")

    # Off a terminal the output holds the printed lines alone.
    out_file = os.path.join(work, "out.txt")
    # The shell prints the marker it computes, so no wrap of the command
    # line itself can read as the marker.
    shell_line(f"{zef} {script('w2.zef', CLOSED_BY_TIMER)} < /dev/null > {out_file}; echo ended-$((6*7))")
    wait_for(lambda: "ended-42" in rows(), "the run off a terminal")
    with open(out_file, "rb") as f:
        out = f.read()
    check(out == b"before\ntick 1\ntick 2\nafter\n", f"the redirected output: {out!r}")


if __name__ == "__main__":
    sys.exit(main(pane, checks, "zef-view-"))
