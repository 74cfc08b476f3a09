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
content size (written from a pipe, so that the natives decode them in one
pass into a destination that grows: zeros and short periods grow it from
32 times the input) and with small blocks, two frames one after the other,
and piped frames with skippable frames between them, must decode in zef to
the original. The command's piped frames cut short, or with a byte of a
block changed under their checksum, must be refused by zef as by the
command. The slowest levels, 19 and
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
    zeros, periods = bytes(6 << 20), b"abcabd" * (1 << 20)
    for name, data in (("zeros-6m", zeros), ("periods-6m", periods)):
        theirs[("zstd", f"{name}.piped-l3")] = (command(["-3"], data).stdout, data)
    skip = skippable(b"ignored")
    theirs[("zstd", "piped-frames")] = (
        skip + command(["-3"], first).stdout + skip + skippable(b"") + command(["-1", "--check"], zeros).stdout
        + command(["-19"], second).stdout + skip, first + zeros + second)
    return theirs


def skippable(payload, nibble=7):
    return (0x184D2A50 + nibble).to_bytes(4, "little") + len(payload).to_bytes(4, "little") + payload


def damaged(inputs):
    """Piped frames cut short at a few places, and one with a changed byte
    under its checksum, by name; each one the command refuses."""
    out = {}
    for name in ("text", "mixed-70k"):
        frame = command(["-3", "--check"], inputs[name]).stdout
        for cut in (1, 4, 6, 9, len(frame) // 2, len(frame) - 4, len(frame) - 1):
            out[f"{name}.cut-{cut}"] = frame[:cut]
        changed = bytearray(frame)
        changed[len(frame) // 2] ^= 0x40
        out[f"{name}.changed"] = bytes(changed)
    two = command(["-3"], inputs["text"]).stdout + command(["-3"], inputs["mixed-70k"]).stdout
    out["two-frames.cut"] = two[:-3]
    out["skippable.cut"] = skippable(b"ignored")[:-2]
    return {name: frame for name, frame in out.items()
            if subprocess.run(["zstd", "-q", "-t"], input=frame, stderr=subprocess.PIPE).returncode != 0}


REFUSALS = """Zef []
foreach name read dirize %damaged/ [
    print [name either error? try [decompress read/binary join %damaged/ name 'zstd] ["refused"] ["decoded"]]
]
"""


def check_refusals(zef, work, failures):
    """Every damaged frame gives zef's invalid-data, never a result."""
    frames = damaged(oracle.corpus(os.path.abspath(__file__), 8878))
    os.makedirs(os.path.join(work, "damaged"))
    for name, frame in frames.items():
        open(os.path.join(work, "damaged", name), "wb").write(frame)
    open(os.path.join(work, "refusals.zef"), "w").write(REFUSALS)
    status, out, _ = oracle.run_zef(zef, ["refusals.zef"], work)
    verdicts = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    for name in frames:
        if verdicts.get(name) != "refused":
            failures.append(f"zstd {name}: zef did not refuse it ({verdicts.get(name, out.strip())})")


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


sys.exit(oracle.compression_main(__file__, 8878, levels_of, theirs_of, check_ours, check_refusals))
