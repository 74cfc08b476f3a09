#!/usr/bin/env python3
"""The widget kinds, the focus keys and the requesters in a real terminal:
a tmux pane of 100x30 (wider or taller where a window needs it) running a
shell, scripts and console lines that view windows, keys and mouse reports
sent with send-keys, the screen read back with its escapes.

    widgets_test.py ZEF

Each script views a window that F10 closes from the window's on-key actor;
every way out must give the shell its terminal back (cursor shown, main
screen, no mouse reporting, cooked input with echo).
"""
import os
import re
import sys

from tmux_pane import Pane, main, script_writer

SESSION = f"zef-widgets-test-{os.getpid()}"

ESC = "\x1b"


def window(faces, size="40x12", flags="", before="", after=""):
    """A window of the given faces that F10 closes."""
    return f"""Zef []
{before}
view make face! [
    type: 'window size: {size} {flags}
    pane: reduce [
{faces}
    ]
    actors: object [on-key: func [face event] [if event/key = 'F10 [unview]]]
]
{after}
"""


# A field 10 wide holding hello, whose text a timer shows below it (key
# actors run before the field's own editing);
# an empty field 5 wide; a password field.
FIELDS = window("""
        f: make face! [type: 'field offset: 1x1 size: 10x1 text: "hello" flags: [focusable]]
        t: make face! [type: 'text offset: 1x3 size: 20x1 text: "-" rate: 10
            actors: object [on-time: func [face event] [face/text: mold f/text]]]
        e: make face! [type: 'field offset: 1x5 size: 5x1 text: "" flags: [focusable]]
        make face! [type: 'field offset: 1x7 size: 10x1 text: "hello" flags: [focusable password]]
""", after='print ["texts" mold f/text mold e/text]')

# A button that shows its clicks and a check box behind it.
BUTTON_CHECK = window("""
        make face! [type: 'button offset: 1x1 size: 6x1 text: "Go" flags: [focusable]
            actors: object [on-click: func [face event] [n: n + 1 t/text: rejoin ["clicked " n]]]]
        c: make face! [type: 'check offset: 1x3 size: 6x1 text: "x" flags: [focusable]]
        t: make face! [type: 'text offset: 1x5 size: 20x1 text: "-"]
""", before="n: 0", after="print [\"check\" c/data]")

# A focused list of i1 to i20, 5 rows, showing its last select and change.
TEXT_LIST = window("""
        make face! [type: 'text-list offset: 1x1 size: 10x5 data: items flags: [focusable]
            actors: object [
                on-select: func [face event] [n: n + 1 s/text: rejoin ["select " event/picked " of " n]]
                on-change: func [face event] [m: m + 1 c/text: rejoin ["change " event/picked " of " m]]
            ]]
        s: make face! [type: 'text offset: 1x7 size: 20x1 text: "-"]
        c: make face! [type: 'text offset: 1x8 size: 20x1 text: "-"]
""", before='n: m: 0 items: collect [repeat i 20 [keep rejoin ["i" i]]]')

# Two radios in one panel, one in another; a round red group box; a bar.
DRAWN = window("""
        make face! [type: 'panel offset: 1x1 size: 12x2 pane: reduce [
            make face! [type: 'radio offset: 0x0 size: 6x1 text: "a" data: true flags: [focusable]]
            make face! [type: 'radio offset: 0x1 size: 6x1 text: "b" flags: [focusable]]
        ]]
        make face! [type: 'panel offset: 1x4 size: 12x1 pane: reduce [
            make face! [type: 'radio offset: 0x0 size: 6x1 text: "c" data: true flags: [focusable]]
        ]]
        make face! [type: 'group-box offset: 20x1 size: 10x4 text: "T"
            options: [border-corners: round border-color: 255.0.0]]
        make face! [type: 'progress offset: 20x6 size: 12x1 data: 0.25]
""", size="60x20", flags="flags: [fullscreen]", before="system/view/platform/mouse-event?: true")

# The colour depth the environment selects, then an image in red.
COLOURS = window("""
        make face! [type: 'base offset: 1x1 size: 4x1 image: make image! [4x2 255.0.0]]
""", size="20x3", before='print ["colours" TUI-helpers/check-color-support]')

# Headings, whose fonts name no colour, a text in red, and a group box
# whose title font names none either; Esc closes the window.
HEADINGS = """Zef []
view [
    h1 "Big" h5 "Small" return text "Red" font-color red return
    group-box 10x3 "Box" font [size: 20] []
]
"""

pane = Pane(SESSION, SESSION)
rows, check, wait_for, modes = pane.rows, pane.check, pane.wait_for, pane.modes
keys, typed, shell_line = pane.keys, pane.typed, pane.shell_line
prompt_back, terminal_given_back = pane.prompt_back, pane.terminal_given_back


def start_pane(width, height):
    """Each pane size gets a tmux server of its own, so that one ending
    never races the next one starting."""
    pane.server = f"{SESSION}-{width}x{height}"
    pane.start(width, height)


def pane_value(name):
    return int(pane.value(name))


def mouse(report):
    pane.sent(report.encode())


def row_is(n, text, escapes=False):
    return lambda: len(rows(escapes)) > n and rows(escapes)[n] == text


def row_starts(n, text, escapes=False):
    return lambda: len(rows(escapes)) > n and rows(escapes)[n].startswith(text)


def rows_start(n, texts):
    """Rows from n on start with the texts, escapes and all."""
    return lambda: all(l.startswith(t) for l, t in zip(rows(True)[n:], texts))


def shown(text, escapes=False):
    return lambda: text in rows(escapes)


def inverse(text):
    return f"{ESC}[7m{text}{ESC}[0m"


def zef_console(zef, where=None):
    """Starts the console and waits for its prompt."""
    shell_line((f"cd {where} && " if where else "") + zef)
    wait_for(lambda: any(l.startswith(">>") for l in rows()), "the console's prompt")


def console_line(line):
    typed(line)
    keys("Enter")


def console_back(what):
    """The console's prompt under the window, the cursor shown and the line
    editor's raw input working again."""
    wait_for(lambda: rows()[-1].startswith(">>") or any(l == ">>" for l in rows()[2:]),
             f"the console's prompt after {what}")
    check(modes()[:3] == (1, 0, 0), f"cursor, alternate screen and mouse after {what}: {modes()}")
    console_line('print "back"')
    # Keys typed before the next prompt would be echoed by the terminal.
    def prompt_after_back():
        r = rows()
        return "back" in r and ">>" in r[r.index("back"):]
    wait_for(prompt_after_back, f"the console reading lines after {what}")


def field_checks(zef, script):
    shell_line(f"{zef} {script('fields.zef', FIELDS)}")
    wait_for(row_is(2, " hello"), "the fields")
    check(rows()[8] == " *****", "the password field masks its text")
    # The sixth character would be wider than the field.
    typed("abcdef")
    wait_for(lambda: rows()[2] == " helloabcde" and rows()[4] == ' "helloabcde"', "the field full")
    keys("BSpace", "BSpace")
    wait_for(lambda: rows()[2] == " helloabc" and rows()[4] == ' "helloabc"', "two characters rubbed out")
    keys("Left", "Left", "Left")
    typed("X")
    wait_for(lambda: rows()[4] == ' "helloXabc"', "X inserted three places back")
    check(rows()[2] == " helloXabc", "the field after X")
    caret_at = lambda x: lambda: (pane_value("cursor_x"), pane_value("cursor_y")) == (x, 2)
    wait_for(caret_at(7), "the caret after X")
    # Ctrl-F and Ctrl-B move the caret as Right and Left do.
    keys("C-f")
    wait_for(caret_at(8), "Ctrl-F moving the caret right")
    keys("C-b", "C-b")
    wait_for(caret_at(6), "Ctrl-B moving the caret left")
    keys("Right", "Right", "Right", "Right", "Right")
    typed("!")
    wait_for(lambda: rows()[4] == ' "helloXabc!"', "! at the end, Right stopping there")
    # Of characters two columns wide, a field 5 wide takes two.
    keys("Tab")
    typed("日本語")
    wait_for(row_is(6, " 日本"), "the wide characters in the empty field")
    keys("F10")
    wait_for(shown('texts "helloXabc!" "日本"'), "the texts after F10")
    terminal_given_back("F10 on the fields")


def button_check_checks(zef, script):
    shell_line(f"{zef} {script('button.zef', BUTTON_CHECK)}")
    wait_for(row_starts(2, " " + inverse("Go"), escapes=True), "the focused button in inverse")
    keys("Space")
    wait_for(row_is(6, " clicked 1"), "Space clicking the button")
    # The global enter function makes Enter on a button a click.
    keys("Enter")
    wait_for(row_is(6, " clicked 2"), "Enter clicking the button")
    keys("Tab")
    wait_for(lambda: rows(True)[2] == " Go", "the focus leaving the button")
    for mark in ["🞕 x", "☐ x"]:
        keys("Space")
        wait_for(row_is(4, " " + mark), f"the check showing {mark}")
    keys("F10")
    wait_for(shown("check false"), "the check's data after F10")
    terminal_given_back("F10 on the button and check")


def text_list_checks(zef, script):
    shell_line(f"{zef} {script('list.zef', TEXT_LIST)}")
    first = [" " + inverse("i1")] + [f" i{i}" for i in range(2, 6)]
    wait_for(rows_start(2, first), "the list with i1 selected")
    keys("Up")
    keys("Down", "Down", "Down", "Down", "Down")
    wait_for(rows_start(2, [f" i{i}" for i in range(2, 6)] + [" " + inverse("i6")]), "i6 selected")
    # Up on the first item sent nothing: five events for five Downs.
    check(rows()[8:10] == [" select 6 of 5", " change 6 of 5"], "the last select and change")
    keys("F10")
    terminal_given_back("F10 on the list")


def drawn_checks(zef, script):
    shell_line(f"{zef} {script('drawn.zef', DRAWN)}")
    wait_for(lambda: modes()[1] == 1 and rows()[1].startswith(" ◉ a"), "the full-screen window")
    check([l[20:] for l in rows()[1:5]] == ["╭T───────╮", "│        │", "│        │", "╰────────╯"],
          "the round group box")
    red = f"{ESC}[38;5;196m"
    check(f"{red}│{ESC}[39m        {red}│{ESC}[39m" in rows(True)[2], "the border in red")
    check(rows(True)[1].endswith(f"{red}╭{ESC}[39mT{red}───────╮{ESC}[39m"), "the title over the red border")
    check(rows()[6][20:] == "[###       ]", "a quarter of the bar")
    # A press and release on b, row 3 column 2 of the pane.
    mouse(f"{ESC}[<0;2;3M")
    mouse(f"{ESC}[<0;2;3m")
    wait_for(lambda: [rows()[i][:4] for i in (1, 2, 4)] == [" ○ a", " ◉ b", " ◉ c"], "b set, a cleared, c kept")
    keys("F10")
    terminal_given_back("F10 on the drawn faces")
    check(modes()[3] == 0, "no SGR mouse reports after")


def colour_checks(zef, script):
    path = script("colours.zef", COLOURS)
    for env, depth, escape in [("COLORTERM=truecolor TERM=xterm-256color", 4, "48;2;255;0;0"),
                               ("-u COLORTERM TERM=xterm-256color", 2, "48;5;196"),
                               ("-u COLORTERM -u TERM", 4, "48;2;255;0;0")]:
        shell_line(f"env {env} {zef} {path}")
        said = f"colours {depth}"
        # The window starts below the line printed.
        image_row = lambda: rows(True)[rows().index(said) + 2]
        wait_for(lambda: said in rows() and "▄" in image_row(), f"the depth {depth} with {env}")
        check(f"{ESC}[{escape}m" in image_row(), f"the image written with {escape} under {env}")
        keys("F10")
        terminal_given_back(f"F10 with {env}")


def heading_checks(zef, script):
    """A font that names no colour writes in the terminal's own colours,
    readable on a dark terminal as on a light one."""
    shell_line(f"{zef} {script('headings.zef', HEADINGS)}")
    wait_for(lambda: any("Big" in l for l in rows()), "the headings")
    styled = rows(True)
    heads = [l for l in styled if "Big" in l or "Box" in l]
    check(len(heads) == 2 and not any("38;5;16m" in l or "38;2;0;0;0m" in l for l in heads),
          "the headings and the title in the default foreground")
    check(any(f"{ESC}[38;5;196mRed" in l for l in styled), "the text in red")
    keys("Escape")
    terminal_given_back("Esc on the headings")


def focus_checks(zef):
    zef_console(zef)
    console_line('view [button "A" button "B" button "C"]')
    def focused(caption):
        """The buttons' row shows the one caption in inverse."""
        lines = [l for l in rows(True) if re.sub(r"\x1b\[[0-9;]*m", "", l) == " A     B     C"]
        return len(lines) == 1 and re.findall(r"\x1b\[7m(.)", lines[0]) == [caption]
    wait_for(lambda: focused("A"), "A focused")
    for key, focus in [("Tab", "B"), ("Tab", "C"), ("Tab", "A"), ("BTab", "A"), ("Tab", "B"), ("BTab", "A")]:
        keys(key)
        wait_for(lambda: focused(focus), f"{key} giving the focus to {focus}")
    keys("Escape")
    console_back("Esc")
    # Enter on a field runs its action; each key that changed the text sent
    # a change event, on which the data followed it.
    console_line('view [f: field 10 [res: reduce [f/text f/data] unview]] probe res')
    line = lambda: [i for i, l in enumerate(rows()) if l.startswith(">> ") and l.endswith("probe res")]
    # The caret stands in the empty field, a row below the line and a
    # column in; the console leaves the cursor at the start of a row.
    caret = lambda: (pane_value("cursor_x"), pane_value("cursor_y"))
    wait_for(lambda: line() and caret() == (1, line()[0] + 2), "the field window")
    typed("12")
    keys("Enter")
    wait_for(shown('["12" 12]'), "the field's action")
    console_back("Enter in the field")
    # Cleared, the text gives the default option; text that does not load
    # gives none. on-change hears every edit, after the data followed it.
    console_line('n: 0 view [f: field 10 "7" options [default: 0] on-change [n: n + 1 res: f/data]'
                 ' [res: reduce [res f/data n] unview]] probe res')
    wait_for(shown(' 7'), "the field holding 7")
    keys("BSpace")
    keys("Enter")
    wait_for(shown('[0 0 1]'), "the default once the field is cleared")
    console_back("Enter in the cleared field")
    console_line('view [f: field 10 [res: f/data unview]] probe res')
    typed("1 [")
    keys("Enter")
    wait_for(shown("none"), "no data for text that does not load")
    console_back("Enter in the field holding 1 [")
    console_line("quit")
    prompt_back("quit")


def alert_checks(zef):
    zef_console(zef)
    console_line('alert ["Sum:" 1 + 2]')
    # The text is 200 wide at column 1: "Sum: 3" has 97 columns before it.
    wait_for(shown(" " * 98 + "Sum: 3"), "the centred sum")
    keys("Enter")
    console_back("Enter on the alert")
    console_line("quit")
    prompt_back("quit")


def requester_checks(zef, work):
    root = os.path.join(work, "pick")
    os.makedirs(os.path.join(root, "sub"))
    open(os.path.join(root, "a.txt"), "w").close()
    zef_console(zef, root)
    console_line("probe request-file")
    wait_for(shown(" Please choose a file:"), "the requester")
    lines = rows()
    titles = [l for l in lines if "Folders" in l]
    check(titles and "╭ Folders ─" in titles[0] and "╭ Files ─" in titles[0], "the frames' titles")
    at = lines.index(titles[0])
    check(lines[at + 1].startswith(" │../ ") and lines[at + 2].startswith(" │sub/ ") and
          "│a.txt " in lines[at + 1], "the folders and the files")
    check(" ../" not in [l[2:5] for l in lines[at + 3:at + 20]], "nothing else listed")
    keys("Tab")
    keys("Enter")
    wait_for(lambda: any("│Selected:  a.txt " in l for l in rows()), "a.txt picked")
    keys("Tab", "Tab")
    wait_for(lambda: any(inverse(" Open ") in l for l in rows(True)), "the focus on Open")
    keys("Enter")
    wait_for(shown("%" + os.path.join(root, "a.txt")), "the file picked")
    console_back("the requester")
    console_line("quit")
    prompt_back("quit")


def checks(zef, work):
    script = script_writer(work)

    start_pane(100, 30)
    field_checks(zef, script)
    button_check_checks(zef, script)
    text_list_checks(zef, script)
    drawn_checks(zef, script)
    colour_checks(zef, script)
    heading_checks(zef, script)
    focus_checks(zef)
    pane.stop()
    start_pane(220, 30)
    alert_checks(zef)
    pane.stop()
    # The requester window is 62x35.
    start_pane(100, 45)
    requester_checks(zef, work)


if __name__ == "__main__":
    sys.exit(main(pane, checks, "zef-widgets-"))
