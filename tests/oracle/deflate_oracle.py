#!/usr/bin/env python3
"""The DEFLATE, zlib and gzip codecs against python3's zlib and the gzip
command, both ways, in one run:

    deflate_oracle.py ZEF

Ours to theirs: a corpus (empty, one byte, text, random bytes, zeros,
70 KiB of mixed data, 10 MiB of mixed data) compressed by zef with every
method, without a level and at levels 1 to 9, must decode with zlib
(wbits -15, 15 and 31, by method) and, for gzip, with the gzip command.
The DEFLATE data inside zef's zlib and gzip output is its raw output at
the same level. Theirs to ours: zlib streams at levels 0 to 9, with the
filtered, huffman-only, RLE and fixed strategies and memLevel 1 and 9,
and members the gzip command writes with the file's name, must decode in
zef to the original. Last, a short gzip member that claims a size of 4 or
2 GiB is refused without the memory: zef's peak stays within 64 MiB of
what a run without it takes.
"""
import os
import random
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import oracle  # noqa: E402

WBITS = {"deflate": -15, "zlib": 15, "gzip": 31}
BIG = "mixed-10m"


def mixed(size, seed):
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


def corpus():
    rng = random.Random(27)
    text = open(os.path.join(os.path.dirname(__file__), "deflate_oracle.py"), "rb").read() * 8
    return {
        "empty": b"",
        "byte": b"z",
        "text": text,
        "random": rng.randbytes(300 * 1024),
        "zeros": bytes(1 << 20),
        "mixed-70k": mixed(70 * 1024, 1),
        BIG: mixed(10 << 20, 2),
    }


def their_streams(name, data):
    """(variant, method, stream) for python's zlib at the settings named."""
    settings = [(f"l{level}", level, 8, zlib.Z_DEFAULT_STRATEGY) for level in range(10)]
    settings += [("filtered", 6, 8, zlib.Z_FILTERED), ("huffman", 6, 8, zlib.Z_HUFFMAN_ONLY),
                 ("rle", 6, 8, zlib.Z_RLE), ("fixed", 6, 8, zlib.Z_FIXED),
                 ("mem1", 6, 1, zlib.Z_DEFAULT_STRATEGY), ("mem9", 9, 9, zlib.Z_DEFAULT_STRATEGY)]
    if name == BIG:
        settings = [s for s in settings if s[0] in ("l1", "l6", "l9", "huffman")]
    for variant, level, mem, strategy in settings:
        for method, wbits in WBITS.items():
            c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem, strategy)
            yield variant, method, c.compress(data) + c.flush()


def levels_of(name, method):
    """The levels zef compresses an input at (0: none). The 10 MiB input
    goes through every level only as raw data: the containers wrap the
    same DEFLATE data."""
    return [0, 6] if name == BIG and method != "deflate" else list(range(10))


def write_inputs(work, inputs):
    """The corpus, the levels, and their streams: answers what each of
    theirs must decode to, by (method, file name)."""
    os.makedirs(os.path.join(work, "corpus"))
    levels = []
    for name, data in inputs.items():
        open(os.path.join(work, "corpus", name), "wb").write(data)
        per_method = " ".join(f"{m} [{' '.join(map(str, levels_of(name, m)))}]" for m in WBITS)
        levels.append(f"%{name} [{per_method}]")
    open(os.path.join(work, "levels.zef"), "w").write("[" + " ".join(levels) + "]")
    expected = {}
    for method in WBITS:
        os.makedirs(os.path.join(work, "theirs", method))
    for name, data in inputs.items():
        for variant, method, stream in their_streams(name, data):
            file = f"{name}.{variant}"
            open(os.path.join(work, "theirs", method, file), "wb").write(stream)
            expected[(method, file)] = data
        for level in ("1", "6", "9"):
            source = os.path.join(work, name)
            open(source, "wb").write(data)
            member = subprocess.run(["gzip", "-c", "-N", f"-{level}", source], check=True,
                                    stdout=subprocess.PIPE).stdout
            os.remove(source)
            file = f"{name}.command{level}"
            open(os.path.join(work, "theirs", "gzip", file), "wb").write(member)
            expected[("gzip", file)] = data
    return expected


def check_ours(work, name, data, failures):
    raw = {}
    for method, wbits in WBITS.items():
        for level in levels_of(name, method):
            label = f"{method} {name} level {level or 'none'}"
            path = os.path.join(work, "ours", method, f"{name}.{level}")
            if not os.path.exists(path):
                failures.append(f"{label}: zef wrote nothing")
                continue
            stream = open(path, "rb").read()
            try:
                if zlib.decompress(stream, wbits) != data:
                    failures.append(f"{label}: zlib decodes other data")
            except zlib.error as e:
                failures.append(f"{label}: zlib refuses it: {e}")
            if method == "deflate":
                raw[level] = stream
            elif (stream[2:-4] if method == "zlib" else stream[10:-8]) != raw.get(level):
                failures.append(f"{label}: not the deflate method's data")
            if method == "gzip":
                got = subprocess.run(["gzip", "-dc"], input=stream, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                if got.returncode != 0 or got.stdout != data:
                    failures.append(f"{label}: the gzip command refuses it or decodes other data")
    if raw.get(0) != raw.get(6):
        failures.append(f"deflate {name}: no level is not level 6")


def check_lying_members(zef, work, failures):
    probe = os.path.join(work, "probe.zef")
    header = "1F8B08080000000000036E616D6500CB48CDC9C9070086A61036"
    open(probe, "w").write("Zef []\n" + "".join(
        f"print error? try [decompress #{{{header}{claim}}} 'gzip]\n" for claim in ("F0FFFFFF", "F0FFFF7F")))
    baseline = os.path.join(work, "baseline.zef")
    open(baseline, "w").write("Zef []\nprint error? try [decompress #{0300} 'deflate]\nprint true\n")
    _, _, base_peak = oracle.run_zef(zef, [baseline], work)
    _, probe_out, probe_peak = oracle.run_zef(zef, [probe], work)
    if probe_out != "true\ntrue\n":
        failures.append(f"the lying members were not refused: {probe_out!r}")
    if probe_peak - base_peak > 64 * 1024:
        failures.append(f"the lying members took {probe_peak - base_peak} KiB more at the peak")


def check(zef, work, failures):
    here = os.path.dirname(os.path.abspath(__file__))
    inputs = corpus()
    expected = write_inputs(work, inputs)
    status, out, _ = oracle.run_zef(zef, [os.path.join(here, "deflate_oracle.zef"), work], here)
    if status != 0 or out:
        failures.append(f"zef ended with status {status}:\n{out}")
    for name, data in inputs.items():
        check_ours(work, name, data, failures)
    for (method, file), data in expected.items():
        path = os.path.join(work, "decoded", method, file)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            failures.append(f"{method} {file}: zef did not decode it to the original")
    check_lying_members(zef, work, failures)


zef = os.path.abspath(sys.argv[1])
sys.exit(oracle.main("zef-deflate-oracle-", lambda work, failures: check(zef, work, failures)))
