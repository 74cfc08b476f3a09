#!/usr/bin/env python3
"""checksum against python3's zlib, hashlib and hmac and the sha256sum
command, in one run:

    checksum_oracle.py ZEF

The data: empty, "abc", 1 MiB of random bytes, runs of 3,854, 3,855,
5,552 and 5,553 bytes (around Adler-32's reduction blocks), 200,000 bytes
of FF (past a 32-bit tcp sum) and non-ASCII text (hashed as UTF-8, read
both as binary! and as string!). The keys: 0, 1, 64, 65, 128 and 129
bytes, as binary! and as text of that many UTF-8 bytes read as string!
(pad blocks are 64 bytes, 128 for SHA-384 and SHA-512; a longer key is
hashed first). CRC-32 and Adler-32 are compared as signed 32-bit
integers, as the language shows them. Last, the SHA-256 of a 10 MiB file against sha256sum.
"""
import hashlib
import hmac
import os
import random
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import oracle  # noqa: E402

DIGESTS = ["md5", "sha1", "sha256", "sha384", "sha512"]


def signed(v):
    return v - (1 << 32) if v >= 1 << 31 else v


# The tcp sum as the system defines it: big-endian pairs, an odd last byte
# added as it stands, the sum folded until it fits 16 bits, complemented.
def tcp(data):
    s = sum(data[i] << 8 | data[i + 1] for i in range(0, len(data) - 1, 2))
    if len(data) % 2:
        s += data[-1]
    while s >> 16:
        s = (s >> 16) + (s & 0xFFFF)
    return ~s & 0xFFFF


def text_of(length):
    """UTF-8 text of exactly `length` bytes, with two-byte characters."""
    t = "é" * (length // 2) + "k" * (length % 2)
    assert len(t.encode()) == length
    return t


def check(zef, work, failures):
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(26)
    data = {
        "empty": b"",
        "abc": b"abc",
        "random": rng.randbytes(1 << 20),
        "run-3854": rng.randbytes(3854),
        "run-3855": rng.randbytes(3855),
        "run-5552": b"\xff" * 5552,
        "run-5553": rng.randbytes(5553),
        "ff-200000": b"\xff" * 200000,
        "text-mixed": "Grüße, ½ 日本語 — abc\n".encode() * 40,
    }
    keys = {f"k{n:03}": rng.randbytes(n) for n in (0, 1, 64, 65, 128, 129)}
    keys.update({f"text-{n:03}": text_of(n).encode() for n in (0, 1, 64, 65, 128, 129)})
    for folder, files in (("data", data), ("keys", keys)):
        os.makedirs(os.path.join(work, folder))
        for name, content in files.items():
            open(os.path.join(work, folder, name), "wb").write(content)
    big = os.path.join(work, "big.bin")
    open(big, "wb").write(rng.randbytes(10 << 20))

    expected = []
    for name in sorted(data):
        content = data[name]
        for kind in (["binary", "string"] if name.startswith("text") else ["binary"]):
            expected.append(f"crc32 {name} {kind} - {signed(zlib.crc32(content))}")
            expected.append(f"adler32 {name} {kind} - {signed(zlib.adler32(content))}")
            expected.append(f"tcp {name} {kind} - {tcp(content)}")
            for m in DIGESTS:
                expected.append(f"{m} {name} {kind} - {hashlib.new(m, content).hexdigest().upper()}")
            for key_name in sorted(keys):
                for key_kind in (["binary", "string"] if key_name.startswith("text") else ["binary"]):
                    for m in DIGESTS:
                        mac = hmac.new(keys[key_name], content, m).hexdigest().upper()
                        expected.append(f"{m} {name} {kind} {key_name}:{key_kind} {mac}")
    digest = subprocess.run(["sha256sum", big], check=True, stdout=subprocess.PIPE).stdout.split()[0]
    expected.append(f"sha256 big.bin file - {digest.decode().upper()}")

    status, out, _ = oracle.run_zef(zef, [os.path.join(here, "checksum_oracle.zef"), work], here)
    actual = out.splitlines()
    if status != 0:
        failures.append(f"zef ended with status {status}")
    for e, a in zip(expected, actual):
        if e != a:
            failures.append(f"expected {e}\n     got {a}")
    if len(actual) != len(expected):
        failures.append(f"{len(actual)} results, expected {len(expected)}; the last: {actual[-1:]}")


zef = os.path.abspath(sys.argv[1])
sys.exit(oracle.main("zef-checksum-oracle-", lambda work, failures: check(zef, work, failures)))
