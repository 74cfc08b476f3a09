#!/usr/bin/env python3
"""compress and decompress with the zstd method against the zstd command,
both ways, in one run:

    zstd_oracle.py ZEF

Ours to theirs: a corpus (empty, one byte, text, random bytes, zeros,
70 KiB of mixed data, 10 MiB of mixed data) compressed by zef without a
level and at levels 1 to 19 (the 10 MiB input at a few) must pass
`zstd -t` and decode with `zstd -d` to the original; without a level the
frame is level 3's. Theirs to ours: the command's frames at levels 1, 3,
9 and 19 and with --ultra -22, --long=27, a checksum or none, without the
content size (written from a pipe, so that the natives size the output
by a counting pass) and with small blocks, and two frames one after the
other, must decode in zef to the original. The slowest levels, 19 and
22, meet every input but the 10 MiB one: the frames they make of it are
of the kinds the smaller inputs give (a piped level 19 frame claims its
8 MiB window whatever the size), and each takes seconds to write, zef's
as the command's.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import oracle  # noqa: E402

BIG = oracle.BIG
OPTIONS = {
    "l1": ["-1"], "l3": ["-3"], "l9": ["-9"], "l19": ["-19"], "ultra22": ["--ultra", "-22"],
    "long27": ["-3", "--long=27"], "check": ["-3", "--check"], "no-check": ["-9", "--no-check"],
    "small-blocks": ["-3", "--zstd=wlog=10"],
}


def levels_of(name):
    return {"zstd": [0, 1, 3] if name == BIG else list(range(20))}


def command(args, data):
    return subprocess.run(["zstd", "-q", "-c"] + args, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def theirs_of(work, inputs):
    """The command's frames, each with its original, by (method, file
    name): from a file, so that the frame says the content size, except
    the piped ones."""
    theirs = {}
    source = os.path.join(work, "source")
    for name, data in inputs.items():
        open(source, "wb").write(data)
        for variant, args in OPTIONS.items():
            if name == BIG and variant in ("l19", "ultra22"):
                continue
            frame = subprocess.run(["zstd", "-q", "-c"] + args + [source], check=True,
                                   stdout=subprocess.PIPE).stdout
            theirs[("zstd", f"{name}.{variant}")] = (frame, data)
        for variant in ("l1",) if name == BIG else ("l1", "l19"):
            frame = command(OPTIONS[variant], data).stdout
            theirs[("zstd", f"{name}.piped-{variant}")] = (frame, data)
    os.remove(source)
    first, second = inputs["text"], inputs["mixed-70k"]
    theirs[("zstd", "two-frames")] = (command(["-3"], first).stdout + command(["-19", "--check"], second).stdout,
                                      first + second)
    return theirs


def check_ours(ours, name, data, failures):
    frames = {}
    for level in levels_of(name)["zstd"]:
        label = f"zstd {name} level {level or 'none'}"
        path = ours("zstd", name, level)
        if not path:
            failures.append(f"{label}: zef wrote nothing")
            continue
        frames[level] = open(path, "rb").read()
        if not oracle.command_decodes(["zstd", "-q", "-t"], frames[level], b""):
            failures.append(f"{label}: zstd -t refuses it")
        if not oracle.command_decodes(["zstd", "-q", "-d", "-c"], frames[level], data):
            failures.append(f"{label}: the zstd command refuses it or decodes other data")
    if frames.get(0) != frames.get(3):
        failures.append(f"zstd {name}: no level is not level 3")


sys.exit(oracle.compression_main(__file__, 8878, levels_of, theirs_of, check_ours))
