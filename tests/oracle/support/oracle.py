"""What the oracle drivers share: a scratch directory for the data, zef
run over it, and the report of what differed."""
import os
import shutil
import subprocess
import tempfile

SHOWN = 20  # failures listed before the rest are only counted


def run_zef(zef, args, cwd):
    """Runs zef; answers its exit status, its output (standard error
    merged) and its peak memory in KiB."""
    p = subprocess.Popen([zef] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    return os.waitstatus_to_exitcode(status), out.decode("utf-8", "replace"), usage.ru_maxrss


def main(prefix, check):
    """Calls check(work, failures) with a fresh directory that is removed
    after; prints the failures and answers the exit status."""
    work = tempfile.mkdtemp(prefix=prefix)
    failures = []
    try:
        check(work, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures[:SHOWN]:
        print(f)
    if len(failures) > SHOWN:
        print(f"... and {len(failures) - SHOWN} more")
    return 1 if failures else 0
