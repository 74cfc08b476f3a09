#!/usr/bin/env python3
"""The DEFLATE, zlib and gzip codecs against python3's zlib and the gzip
command, both ways, in one run:

    deflate_oracle.py ZEF

Ours to theirs: a corpus (empty, one byte, text, random bytes, zeros,
70 KiB of mixed data, 10 MiB of mixed data) compressed by zef with every
method, without a level and at levels 1 to 9 (the 10 MiB input at a
few), must decode with zlib (wbits -15, 15 and 31, by method) and, for
gzip, with the gzip command. The DEFLATE data inside zef's zlib and gzip
output is its raw output at the same level. Theirs to ours: zlib streams
at levels 0 to 9, with the filtered, huffman-only, RLE and fixed
strategies and memLevel 1 and 9, and members the gzip command writes with
the file's name, must decode in zef to the original (the 10 MiB input's
at a few settings, each in one method). Last, a short gzip member that
claims a size of 4 or 2 GiB is refused without the memory: zef's peak
stays within 64 MiB of what a run without it takes.
"""
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import oracle  # noqa: E402

WBITS = {"deflate": -15, "zlib": 15, "gzip": 31}
BIG = oracle.BIG
# The 10 MiB input meets each method with a few of zlib's settings, each
# setting in one method: from 32 KiB on, the window and the hash table are
# full, and the 70 KiB input takes every setting through every method.
BIG_THEIRS = {"l1": "deflate", "l6": "zlib", "huffman": "zlib", "l9": "gzip"}


def their_streams(name, data):
    """(variant, method, stream) for python's zlib at the settings named."""
    settings = [(f"l{level}", level, 8, zlib.Z_DEFAULT_STRATEGY) for level in range(10)]
    settings += [("filtered", 6, 8, zlib.Z_FILTERED), ("huffman", 6, 8, zlib.Z_HUFFMAN_ONLY),
                 ("rle", 6, 8, zlib.Z_RLE), ("fixed", 6, 8, zlib.Z_FIXED),
                 ("mem1", 6, 1, zlib.Z_DEFAULT_STRATEGY), ("mem9", 9, 9, zlib.Z_DEFAULT_STRATEGY)]
    for variant, level, mem, strategy in settings:
        for method, wbits in WBITS.items():
            if name == BIG and BIG_THEIRS.get(variant) != method:
                continue
            c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem, strategy)
            yield variant, method, c.compress(data) + c.flush()


def levels_of(name):
    """The levels zef compresses an input at (0: none), by method. The
    10 MiB input goes through none, the default and the slowest level as
    raw data, and through each container once: the containers wrap the
    same DEFLATE data, and from 32 KiB on every level walks a full window
    and hash table, as it does over the 70 KiB input."""
    if name == BIG:
        return {"deflate": [0, 6, 9], "zlib": [6], "gzip": [0]}
    return {m: list(range(10)) for m in WBITS}


def theirs_of(work, inputs):
    """What zef must decode: zlib's streams and the gzip command's members,
    each with its original, by (method, file name)."""
    theirs = {}
    for name, data in inputs.items():
        for variant, method, stream in their_streams(name, data):
            theirs[(method, f"{name}.{variant}")] = (stream, data)
        source = os.path.join(work, name)
        open(source, "wb").write(data)
        for level in ("6",) if name == BIG else ("1", "6", "9"):
            member = subprocess.run(["gzip", "-c", "-N", f"-{level}", source], check=True,
                                    stdout=subprocess.PIPE).stdout
            theirs[("gzip", f"{name}.command{level}")] = (member, data)
        os.remove(source)
    return theirs


def check_ours(ours, name, data, failures):
    raw = {}
    for method, wbits in WBITS.items():
        for level in levels_of(name)[method]:
            label = f"{method} {name} level {level or 'none'}"
            path = ours(method, name, level)
            if not path:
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
                if not oracle.command_decodes(["gzip", "-dc"], stream, data):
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


sys.exit(oracle.compression_main(__file__, 27, levels_of, theirs_of, check_ours, check_lying_members))
