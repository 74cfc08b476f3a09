#!/usr/bin/env python3
"""Drives zef in a real terminal: a tmux session of a fixed size, keys sent
with send-keys, the screen read back with capture-pane.

    terminal_test.py ZEF

Each check types into the console and waits for the screen to show what
the line editor must draw; HOME is a fresh directory, so the history file
of one start is the one the next start reads.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SESSION = f"zef-terminal-test-{os.getpid()}"
# Each start of zef gets a tmux server of its own, so that one ending
# never races the next one starting.
server = [0]


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", f"{SESSION}-{server[0]}"] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=check)


def screen():
    return tmux("capture-pane", "-p", "-t", SESSION).stdout


def wait_for(predicate, what, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        text = screen()
        if predicate(text):
            return text
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}; the screen shows:\n{screen()}")


def lines():
    return [l.rstrip() for l in screen().split("\n")]


def last_prompt_line():
    return [l for l in lines() if l.startswith(">>")][-1]


def keys(*k):
    tmux("send-keys", "-t", SESSION, *k)


def typed(text):
    tmux("send-keys", "-t", SESSION, "-l", text)


def entered(text, shown, what):
    """Types the line, presses Enter, and waits for the text it shows."""
    typed(text)
    keys("Enter")
    wait_for(lambda s: shown in s, what)


SHELL_TITLE = "zef-test-shell"


def title():
    return tmux("display-message", "-p", "-t", SESSION, "#{pane_title}").stdout.strip()


class console:
    """One start of zef inside the session; the pane stays when it ends.
    Before it the shell sets its own window title and notes the terminal's
    settings (stty -a), and notes them again after it."""

    def __init__(self, zef, home, output=None, script=None):
        self.zef, self.home, self.output, self.script = zef, home, output, script

    def __enter__(self):
        server[0] += 1
        redirect = f" > {self.output}" if self.output else ""
        script = f" {self.script}" if self.script else ""
        stty = os.path.join(self.home, "stty")
        # The shell outlives a Ctrl-C that ends zef, to report its status.
        command = (f"trap true INT; printf '\\033]0;{SHELL_TITLE}\\007'; stty -a > {stty}-before; "
                   f"env HOME={self.home} TERM=xterm {self.zef}{script}{redirect}; echo '[exit '$?']'; "
                   f"stty -a > {stty}-after; sleep 60")
        tmux("new-session", "-d", "-s", SESSION, "-x", "80", "-y", "24", command)
        if self.script:
            wait_for(lambda s: os.path.exists(stty + "-before"), "the script's start")
        else:
            wait_for(lambda s: any(l.startswith(">>") for l in lines()), "the first prompt")
        return self

    def settings_kept(self):
        stty = os.path.join(self.home, "stty")
        wait_for(lambda s: os.path.exists(stty + "-after"), "the terminal's settings after the end")
        before, after = open(stty + "-before").read(), open(stty + "-after").read()
        check(before == after, f"stty -a before:\n{before}\nafter:\n{after}")
        os.remove(stty + "-before")
        os.remove(stty + "-after")

    def __exit__(self, *exc):
        tmux("kill-server", check=False)


def check(condition, message):
    if not condition:
        raise AssertionError(message + "\nscreen:\n" + screen())


def run_checks(checks, prefix):
    """Runs checks(zef, home) with the zef named on the command line and a
    fresh HOME; answers the exit status."""
    zef = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix=prefix)
    try:
        checks(zef, home)
    except AssertionError as e:
        print(e)
        return 1
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(home, ignore_errors=True)
    return 0


def checks(zef, home):
    with console(zef, home) as session:
        check(title() == "Zef Console", f"the window title is {title()!r}")
        typed("1 + 2")
        keys("Enter")
        wait_for(lambda s: "== 3" in s, "the result of 1 + 2")

        # Up recalls the line; Left, Home, End, Backspace and Delete edit it.
        keys("Up")
        wait_for(lambda s: last_prompt_line() == ">> 1 + 2", "the recalled line")
        keys("BSpace")
        typed("40")
        keys("Home", "Delete")
        typed("5")
        keys("End", "Left", "BSpace")
        typed("3")
        wait_for(lambda s: last_prompt_line() == ">> 5 + 30", "the edited line")
        keys("Enter")
        wait_for(lambda s: "== 35" in s, "the result of the edited line")

        # Right moves back over what Left passed; Ctrl-A and Ctrl-E are Home and End.
        typed("1 * 3")
        keys("Left", "Left", "Left", "Right", "BSpace")
        typed("+")
        keys("C-a")
        typed("2")
        keys("C-e")
        typed("0")
        wait_for(lambda s: last_prompt_line() == ">> 21 + 30", "the line edited with Right")
        keys("Enter")
        wait_for(lambda s: "== 51" in s, "its result")

        # A line longer than the window goes on on the next row.
        typed("length? {" + "a" * 90 + "}")
        wait_for(lambda s: any(l == "a" * 22 + "}" for l in lines()), "the wrapped row")
        keys("Enter")
        wait_for(lambda s: "== 90" in s, "the length of the long line")

        # A resize while a line is edited: typing goes on right after the
        # text, and the line is drawn again at the new width.
        typed("1 + 2")
        tmux("resize-window", "-t", SESSION, "-x", "60", "-y", "24")
        wait_for(lambda s: tmux("display-message", "-p", "-t", SESSION, "#{pane_width}").stdout.strip()
                 == "60", "the narrower window")
        typed(" + 3")
        wait_for(lambda s: last_prompt_line() == ">> 1 + 2 + 3", "the line typed across the resize")
        tmux("resize-window", "-t", SESSION, "-x", "80", "-y", "24")
        keys("Enter")
        wait_for(lambda s: "== 6" in s, "its result")

        # A block keeps the continuation prompt until it is closed.
        typed("[1")
        keys("Enter")
        wait_for(lambda s: any(l == "[" for l in lines()), "the continuation prompt")
        typed("2")
        keys("Enter")
        wait_for(lambda s: [l for l in lines() if l.startswith("[    ")] == ["[    2"],
                 "the second continuation line")
        typed("3]")
        keys("Enter")
        wait_for(lambda s: "== [1" in lines() and ">>" in lines()[lines().index("== [1"):],
                 "the block and the next prompt")

        # Esc drops the pending input.
        typed("(1 +")
        keys("Enter")
        wait_for(lambda s: any(l == "(" for l in lines()), "the paren's prompt")
        keys("Escape")
        wait_for(lambda s: "(escape)" in s, "the escape")

        # Ctrl-C while code runs interrupts it as halt does; the values
        # of the session stay. PARSE rules that never end and run no paren
        # (a rule block and a keyword repeated without progress) are
        # interrupted too.
        typed("x: 42")
        keys("Enter")
        for code in ["forever []", "wait 100", "parse [a] [while [none]]", "parse [a] [while none]"]:
            halted = screen().count("(halted)")
            typed(code)
            keys("Enter")
            time.sleep(0.3)
            keys("C-c")
            wait_for(lambda s: s.count("(halted)") == halted + 1 and last_prompt_line() == ">>",
                     f"(halted) after Ctrl-C in {code} and the next prompt")
        entered("x", "== 42", "the value kept across the interruptions")

        entered("quit", "[exit 0]", "the end of the first start")
        wait_for(lambda s: title() == SHELL_TITLE, "the shell's title given back")
        session.settings_kept()

    cfg = os.path.join(home, ".zef", "Zef-Console", "console-cfg.zef")
    check(os.path.exists(cfg), "no configuration file after quit")
    check(os.stat(cfg).st_mode & 0o777 == 0o600, f"mode {oct(os.stat(cfg).st_mode)}")
    text = open(cfg, encoding="utf-8").read()
    check(text.startswith('Zef [\n\tPurpose: "Zef Console Configuration File"\n]\n\n'), text)
    check('"5 + 30"' in text and '"1 + 2"' in text and '"forever []"' in text, text)

    with console(zef, home):
        keys("Up")
        wait_for(lambda s: last_prompt_line() == ">> quit", "the saved history's newest line")
        keys("Up")
        wait_for(lambda s: last_prompt_line() == ">> x", "the next older line")
        keys("C-c")
        wait_for(lambda s: "[exit 0]" in s, "Ctrl-C quitting")

    with console(zef, home) as session:
        keys("C-d")
        wait_for(lambda s: "[exit 0]" in s, "Ctrl-D on an empty line quitting")
        session.settings_kept()

    # A script run from the command line leaves the title alone and is
    # ended by Ctrl-C, with the status of SIGINT.
    script = os.path.join(home, "forever.zef")
    with open(script, "w") as f:
        f.write("Zef []\nprint \"running\"\nforever []\n")
    with console(zef, home, script=script) as session:
        wait_for(lambda s: "running" in s, "the script's output")
        check(title() == SHELL_TITLE, f"the script set the title {title()!r}")
        keys("C-c")
        wait_for(lambda s: "[exit 130]" in s, "Ctrl-C ending the script")
        session.settings_kept()

    # A recalled line shows its control characters in caret notation:
    # the terminal never carries out the escape sequence the line holds,
    # and the line keeps it as typed.
    with open(cfg, "w", encoding="utf-8") as f:
        f.write('Zef []\nhistory: ["x: {^[[7m}"]\n')
    with console(zef, home):
        keys("Up")
        wait_for(lambda s: last_prompt_line() == ">> x: {^[[7m}", "the recalled line in caret notation")
        shown = tmux("capture-pane", "-p", "-e", "-t", SESSION).stdout
        check("\x1b[7m" not in shown, repr(shown))
        keys("Enter")
        entered("length? x", "== 4", "the line's text as it was")
        entered("quit", "[exit 0]", "the end of the recalling start")

    # With the output going to a file, the editor still draws on the
    # terminal, and the file gets the results alone.
    output = os.path.join(home, "output.txt")
    with console(zef, home, output):
        typed("abc")
        keys("Left")
        typed("X")
        wait_for(lambda s: last_prompt_line() == ">> abXc", "the line edited with the output redirected")
        keys("C-a", "Delete", "Delete", "Delete", "Delete")
        typed("2 * 3")
        keys("Enter")
        typed("quit")
        keys("Enter")
        wait_for(lambda s: "[exit 0]" in s, "the end of the redirected start")
    text = open(output, encoding="utf-8").read()
    check(text.endswith("\n== 6\n") and "\x1b" not in text and ">>" not in text, repr(text))
    print("the line editor behaved in the terminal")


def main():
    return run_checks(checks, "zef-terminal-home-")


if __name__ == "__main__":
    sys.exit(main())
