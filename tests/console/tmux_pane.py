"""A shell in a tmux pane for the window tests: keys sent with send-keys,
the screen and the pane's modes read back, waits that poll for a screen
state rather than sleep for a fixed time."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

# A collection at every safe point makes a start take far longer.
PATIENCE = 30 if os.environ.get("ZEF_GC_STRESS") else 1


class Pane:
    def __init__(self, session, server):
        self.session = session
        self.server = server

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.server] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, check=check)

    def start(self, width, height):
        self.tmux("new-session", "-d", "-s", self.session, "-x", str(width), "-y", str(height),
                  "env PS1='$ ' bash --norc --noprofile")
        self.wait_for(lambda: self.rows()[0].startswith("$"), "the shell")

    def stop(self):
        self.tmux("kill-server", check=False)

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", self.session).stdout

    def rows(self, escapes=False):
        return [l.rstrip() for l in self.screen(escapes).split("\n")]

    def value(self, name):
        return self.tmux("display-message", "-p", "-t", self.session, "#{" + name + "}").stdout.strip()

    def modes(self):
        """cursor shown, alternate screen, any-motion mouse, SGR mouse."""
        return tuple(int(self.value(n)) for n in ("cursor_flag", "alternate_on", "mouse_any_flag", "mouse_sgr_flag"))

    def check(self, condition, message):
        if not condition:
            raise AssertionError(message + "\nscreen:\n" + self.screen(True))

    def wait_for(self, predicate, what, timeout=10.0):
        end = time.time() + timeout * PATIENCE
        while time.time() < end:
            if predicate():
                return
            time.sleep(0.05)
        self.check(False, f"timed out waiting for {what}")

    def keys(self, *k):
        self.tmux("send-keys", "-t", self.session, *k)

    def typed(self, text):
        self.tmux("send-keys", "-t", self.session, "-l", text)

    def sent(self, data):
        """Bytes as the terminal would send them (mouse reports)."""
        self.tmux("send-keys", "-t", self.session, "-H", *[f"{b:02x}" for b in data])

    def shell_line(self, command):
        """Clears the pane and runs the command at the shell prompt on row 0."""
        self.keys("clear", "Enter")
        self.wait_for(lambda: self.rows()[0].startswith("$") and not self.rows()[1], "a cleared screen")
        self.typed(command)
        self.keys("Enter")

    def prompt_back(self, what):
        self.wait_for(lambda: any(l == "$" for l in self.rows()[1:]), f"the prompt after {what}")

    def terminal_given_back(self, what):
        self.prompt_back(what)
        self.check(self.modes()[:3] == (1, 0, 0), f"cursor, alternate screen and mouse after {what}: {self.modes()}")
        self.shell_line("stty -a | tr ' ' '\\n' | grep -cx -e -icanon -e -echo")
        self.wait_for(lambda: "0" in self.rows()[1:3], f"cooked input with echo after {what}")


def script_writer(work):
    """A function that writes a script into the work directory and answers
    its path."""
    def script(name, text):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        return path
    return script


def main(pane, checks, prefix):
    """Runs checks(zef, work) with the zef of the command line and a fresh
    work directory; answers the exit status, the failure printed."""
    zef = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        checks(zef, work)
    except AssertionError as e:
        print(e)
        return 1
    finally:
        pane.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0
