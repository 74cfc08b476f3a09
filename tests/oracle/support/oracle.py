"""What the oracle drivers share: a scratch directory for the data, a
corpus, zef run over it, and the report of what differed."""
import os
import random
import shutil
import subprocess
import sys
import tempfile

SHOWN = 20  # failures listed before the rest are only counted
BIG = "mixed-10m"  # the corpus's largest input


def run_zef(zef, args, cwd):
    """Runs zef; answers its exit status, its output (standard error
    merged) and its peak memory in KiB."""
    p = subprocess.Popen([zef] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    return os.waitstatus_to_exitcode(status), out.decode("utf-8", "replace"), usage.ru_maxrss


def command_decodes(args, stream, data):
    """Whether the command, given the stream on its input, ends well with
    exactly the data on its output."""
    got = subprocess.run(args, input=stream, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return got.returncode == 0 and got.stdout == data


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


def mixed(size, seed):
    """Data with something for every part of a compressor: lines of words
    that repeat near and far, runs of noise, runs of one byte."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 9)))
             for _ in range(2000)]
    out = bytearray()
    while len(out) < size:
        k = rng.random()
        if k < 0.6:
            out += b" ".join(rng.choice(words) for _ in range(50)) + b"\n"
        elif k < 0.8:
            out += rng.randbytes(rng.randint(10, 2000))
        else:
            out += bytes([rng.randrange(256)]) * rng.randint(1, 3000)
    return bytes(out[:size])


def corpus(text_file, seed):
    """The inputs of the compression oracles, by name: empty, one byte,
    text (the driver's own source eight times), random bytes, zeros,
    70 KiB and 10 MiB of mixed data."""
    rng = random.Random(seed)
    return {
        "empty": b"",
        "byte": b"z",
        "text": open(text_file, "rb").read() * 8,
        "random": rng.randbytes(300 * 1024),
        "zeros": bytes(1 << 20),
        "mixed-70k": mixed(70 * 1024, 1),
        BIG: mixed(10 << 20, 2),
    }


def both_ways(zef, work, inputs, levels_of, theirs, failures):
    """Runs both_ways.zef over a scratch directory: every input of
    `inputs` (name: bytes) compressed by zef with each method at each
    level levels_of(name) gives ({method: [level, ...]}, 0 for none) into
    ours/<method>/<name>.<level>, and every stream of `theirs` ((method,
    file): (stream, original)) decompressed by zef, which must give the
    original. Answers the path of zef's output for a method, an input and
    a level, or None when zef wrote nothing there."""
    os.makedirs(os.path.join(work, "corpus"))
    levels = []
    for name, data in inputs.items():
        open(os.path.join(work, "corpus", name), "wb").write(data)
        per_method = " ".join(f"{m} [{' '.join(map(str, ls))}]" for m, ls in levels_of(name).items())
        levels.append(f"%{name} [{per_method}]")
    open(os.path.join(work, "levels.zef"), "w").write("[" + " ".join(levels) + "]")
    for method in levels_of(next(iter(inputs))):
        os.makedirs(os.path.join(work, "theirs", method), exist_ok=True)
    for (method, file), (stream, _) in theirs.items():
        os.makedirs(os.path.join(work, "theirs", method), exist_ok=True)
        open(os.path.join(work, "theirs", method, file), "wb").write(stream)
    here = os.path.dirname(os.path.abspath(__file__))
    status, out, _ = run_zef(zef, [os.path.join(here, "both_ways.zef"), work], here)
    if status != 0 or out:
        failures.append(f"zef ended with status {status}:\n{out}")
    for (method, file), (_, data) in theirs.items():
        path = os.path.join(work, "decoded", method, file)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            failures.append(f"{method} {file}: zef did not decode it to the original")

    def ours(method, name, level):
        path = os.path.join(work, "ours", method, f"{name}.{level}")
        return path if os.path.exists(path) else None
    return ours


def compression_main(driver, seed, levels_of, theirs_of, check_ours, more=None):
    """A compression oracle's whole run, zef named by the first argument:
    the corpus (with the driver's text and the seed), both_ways over it,
    check_ours(ours, name, data, failures) for each input, then
    more(zef, work, failures) when given. Answers the exit status."""
    zef = os.path.abspath(sys.argv[1])
    prefix = f"zef-{os.path.splitext(os.path.basename(driver))[0]}-"

    def check(work, failures):
        inputs = corpus(os.path.abspath(driver), seed)
        ours = both_ways(zef, work, inputs, levels_of, theirs_of(work, inputs), failures)
        for name, data in inputs.items():
            check_ours(ours, name, data, failures)
        if more:
            more(zef, work, failures)
    return main(prefix, check)
