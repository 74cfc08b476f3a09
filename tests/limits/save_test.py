#!/usr/bin/env python3
"""save and write when the bytes cannot all be written:

    save_test.py ZEF

Under a file size limit (RLIMIT_FSIZE, as `ulimit -f` sets it), and on a
small tmpfs that fills up when this run may mount one, `save`, `write`,
`save/as ... 'zefbin` and `write/append` of more than fits report
access/cannot-write with the system's reason and leave the old file byte
for byte as it was, its mode too, with no temporary file left beside it;
what fits is written. On a tmpfs remounted read-only a write cannot open
and the file stays. A SIGTERM while a large value is being saved leaves
the old file or the new one whole, never a part of either, and no
temporary file beside it.
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

ZEF = sys.argv[1]
failures = []
checked = 0

OLD = b"old content\n" * 1000  # 12 kB
MIB = 1024 * 1024

# The script runs the table and prints, for each case, the error's id and
# reason or "ok"; the files are looked at from here afterwards.
SCRIPT = """Zef []
big: append/dup copy "" "0123456789abcdef" CHUNKS
outcome: func [code [block!] /local r] [
    set/any 'r try code
    print either error? get/any 'r [rejoin [r/id " " r/arg2]] ["ok"]
]
outcome [save %saved.txt big]
outcome [write %written.txt big]
outcome [save/as %saved.zb reduce [big 1 2] 'zefbin]
outcome [write/append %appended.txt big]
outcome [write %small.txt "fits"]
"""
FILES = ["saved.txt", "written.txt", "saved.zb", "appended.txt", "small.txt"]


def check(name, condition, detail=""):
    global checked
    checked += 1
    if not condition:
        failures.append(f"{name}: {detail}")


def lay_old_files(work):
    for f in FILES:
        path = os.path.join(work, f)
        with open(path, "wb") as out:
            out.write(OLD)
        os.chmod(path, 0o640)


def run_script(work, chunks, preexec=None):
    path = os.path.join(work, "case.zef")
    with open(path, "w") as f:
        f.write(SCRIPT.replace("CHUNKS", str(chunks)))
    done = subprocess.run([ZEF, path], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=120, preexec_fn=preexec)
    os.unlink(path)
    return done


def check_kept(name, work, reason, done):
    """Every file but small.txt was too big: each kept its old bytes and
    mode, and nothing else was left in the directory."""
    expected = [f"cannot-write {reason}"] * 4 + ["ok"]
    check(name, done.stdout.splitlines() == expected, f"printed {done.stdout!r}")
    for f in FILES[:4]:
        path = os.path.join(work, f)
        with open(path, "rb") as data:
            check(f"{name} {f}", data.read() == OLD, "the old bytes were lost")
        check(f"{name} {f} mode", os.stat(path).st_mode & 0o777 == 0o640, "the mode changed")
    small = os.path.join(work, "small.txt")
    check(f"{name} small.txt", open(small, "rb").read() == b"fits", "what fits was not written")
    check(f"{name} small.txt mode", os.stat(small).st_mode & 0o777 == 0o640, "the mode changed")
    left = sorted(os.listdir(work))
    check(f"{name} leftovers", left == sorted(FILES), f"the directory holds {left}")


def size_limit():
    with tempfile.TemporaryDirectory() as work:
        lay_old_files(work)
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (MIB, MIB))
        done = run_script(work, 2 * MIB // 16, limit)
        check_kept("size limit", work, "File too large", done)


def mount(*args):
    return subprocess.run(["mount", *args], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def full_disk():
    """A tmpfs of 256 kB with the old files in it: 200 kB do not fit."""
    with tempfile.TemporaryDirectory() as work:
        if not mount("-t", "tmpfs", "-o", "size=256k", "tmpfs", work):
            print("full disk: no right to mount a tmpfs here; the size limit stands for it")
            return
        try:
            lay_old_files(work)
            done = run_script(work, 200 * 1024 // 16)
            check_kept("full disk", work, "No space left on device", done)
            check("remount", mount("-o", "remount,ro", work), "the tmpfs stayed writable")
            done = run_text(READ_ONLY.replace("WORK", work))
            check("read-only", done.stdout == "cannot-open\n", f"printed {done.stdout!r}")
            with open(os.path.join(work, "saved.txt"), "rb") as data:
                check("read-only saved.txt", data.read() == OLD, "the old bytes were lost")
        finally:
            subprocess.run(["umount", work])


READ_ONLY = """Zef []
set/any 'r try [write to-zef-file "WORK/saved.txt" "new"]
print either error? get/any 'r [r/id] ["written"]
"""


def run_text(script):
    """A script that cannot lie where it works: a script runs in its own
    directory."""
    with tempfile.NamedTemporaryFile("w", suffix=".zef", delete=False) as f:
        f.write(script)
    try:
        return subprocess.run([ZEF, f.name], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
    finally:
        os.unlink(f.name)


KILLED = """Zef []
data: append/dup copy #{} #{0123456789ABCDEF} CHUNKS
print "saving"
save %target.bin data
print "saved"
"""


def killed_mid_save():
    """The save is killed as soon as its temporary file shows: the target
    is then the old bytes or all of the new ones."""
    chunks = 64 * MIB // 16
    new = bytes.fromhex("0123456789ABCDEF") * chunks
    seen = 0
    with tempfile.TemporaryDirectory() as work:
        for attempt in range(3):
            target = os.path.join(work, "target.bin")
            with open(target, "wb") as f:
                f.write(OLD)
            script = os.path.join(work, "killed.zef")
            with open(script, "w") as f:
                f.write(KILLED.replace("CHUNKS", str(chunks)))
            child = subprocess.Popen([ZEF, script], cwd=work, stdout=subprocess.PIPE, text=True)
            check("killed", child.stdout.readline() == "saving\n", "the script did not start")
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and child.poll() is None:
                if any(n.startswith(".target.bin.") for n in os.listdir(work)):
                    seen += 1
                    break
            child.send_signal(signal.SIGTERM)
            child.communicate(timeout=60)
            with open(target, "rb") as f:
                data = f.read()
            check(f"killed {attempt}", data == OLD or data == new,
                  f"the target holds {len(data)} bytes, neither file whole")
            left = sorted(os.listdir(work))
            check(f"killed {attempt} leftovers", left == ["killed.zef", "target.bin"],
                  f"the directory holds {left}")
    check("killed", seen > 0, "no save was caught halfway")


def main():
    size_limit()
    full_disk()
    killed_mid_save()
    for f in failures:
        print("FAIL", f)
    print(f"saving under limits: {checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
