#!/usr/bin/env python3
"""The installed executable stands alone:

    install_test.py BUILD_TREE

installs the tree into a fresh prefix with `cmake --install`, then runs the
installed zef from the root directory, with a HOME of its own, on a script
and on a piped console session; what each prints must come from the boot
image and library inside the executable, with nothing of the checkout.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT = 'Zef []\nprint ["sum" 1 + 2]\nprint mold parse "aab" [some "a" "b"]\nprint to-json [1 "x"]\n'
CONSOLE = "1 + 2\nq\n"


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          **options)


def main():
    tree = sys.argv[1]
    work = tempfile.mkdtemp(prefix="zef-install-")
    try:
        prefix, home = os.path.join(work, "prefix"), os.path.join(work, "home")
        os.mkdir(home)
        done = run(["cmake", "--install", tree, "--prefix", prefix])
        if done.returncode != 0:
            print(done.stdout.decode(), done.stderr.decode())
            return 1
        installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                           for d, _, files in os.walk(prefix) for f in files)
        zef = os.path.join(prefix, "bin", "zef")
        script = os.path.join(work, "script.zef")
        with open(script, "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, HOME=home)
        ran = run([zef, script], cwd="/", env=env)
        console = run([zef], input=CONSOLE.encode(), cwd="/", env=env)
        failures = []
        if installed != ["bin/zef"]:
            failures.append(f"installed {installed}, not bin/zef alone")
        if ran.returncode != 0 or ran.stdout.decode() != 'sum 3\ntrue\n[1,"x"]\n':
            failures.append(f"the script printed {ran.stdout!r} {ran.stderr!r} (status {ran.returncode})")
        if console.returncode != 0 or "\n== 3\n" not in console.stdout.decode():
            failures.append(f"the console printed {console.stdout!r} {console.stderr!r}")
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


sys.exit(main())
