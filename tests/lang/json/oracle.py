#!/usr/bin/env python3
"""python3's json and csv as the oracle of the JSON and CSV cases.

    oracle.py json-corpus        documents of a generated corpus, one a line
    oracle.py json-check         reads as many lines back and compares each
                                 with the corpus document it came from
    oracle.py json-relay         each line read is loaded and dumped again
    oracle.py csv-corpus         the rows, and the csv.writer texts of them
    oracle.py csv-check DELIM QUOTE
                                 reads JSON lines of [csv text, rows] and
                                 compares csv.reader's rows of the text

Integers beyond 32 bits come back as floats and compare as floats.
"""
import csv
import io
import json
import random
import sys


def corpus():
    rng = random.Random(36)
    escapes = '"\\/\b\f\n\r\t\x00\x01\x1f\x7f'
    texts = ["", "plain", escapes, "é ü ß", "\u20ac\uffff", "😀 \U0010FFFF", "a\u2028b",
             "".join(chr(rng.randrange(32, 0x3000)) for _ in range(40))]
    floats = [0.1, 0.1 + 0.2, 1e-7, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
              -0.0, 123456789.12345679, 1e22, 1.0000000000000002]
    numbers = [0, -1, 2147483647, -2147483648, 2 ** 40, -(2 ** 53), 10 ** 20] + floats
    docs = [texts, numbers, [True, False, None], {}, [], {"a": {"b": [1, {"c": []}]}},
            {"first name": 1, "k": "v", "": 0, "1st": [None]}]
    for _ in range(40):
        docs.append(tree(rng, texts, numbers, 5))
    return docs


def tree(rng, texts, numbers, depth):
    kind = rng.randrange(6 if depth else 3)
    if kind == 0:
        return rng.choice(texts)
    if kind == 1:
        return rng.choice(numbers)
    if kind == 2:
        return rng.choice([True, False, None])
    if kind in (3, 4):
        return [tree(rng, texts, numbers, depth - 1) for _ in range(rng.randrange(4))]
    return {rng.choice(texts) + str(i): tree(rng, texts, numbers, depth - 1)
            for i in range(rng.randrange(4))}


def as_floats(v):
    if isinstance(v, bool) or v is None:
        return v
    if isinstance(v, int):
        return v if -2 ** 31 <= v < 2 ** 31 else float(v)
    if isinstance(v, list):
        return [as_floats(x) for x in v]
    if isinstance(v, dict):
        return {k: as_floats(x) for k, x in v.items()}
    return v


def lines():
    return sys.stdin.read().split("\n")[:-1]


def csv_rows():
    rng = random.Random(36)
    pieces = ["a", "b,c", 'q"q', '"', "x\ny", "x\ry", "x\r\ny", " blank ", "", "é€😀", "'s'", "a;b"]
    tables = []
    for _ in range(30):
        width = rng.randrange(1, 5)
        tables.append([[rng.choice(pieces) + rng.choice(pieces) for _ in range(width)]
                       for _ in range(rng.randrange(1, 5))])
    return tables


def main():
    sys.stdin.reconfigure(encoding="utf-8", newline="\n")
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    mode = sys.argv[1]
    if mode == "json-corpus":
        for i, d in enumerate(corpus()):
            print(json.dumps(d, ensure_ascii=bool(i % 2)))
    elif mode == "json-check":
        got = lines()
        docs = corpus()
        bad = [i for i, d in enumerate(docs) if i >= len(got) or as_floats(json.loads(got[i])) != as_floats(d)]
        print("documents:", len(docs), "different:", bad)
    elif mode == "json-relay":
        for line in lines():
            print(json.dumps(json.loads(line)))
    elif mode == "csv-corpus":
        for rows in csv_rows():
            for dialect in ({}, {"lineterminator": "\n"}, {"delimiter": ";"}, {"quotechar": "'"}):
                out = io.StringIO()
                csv.writer(out, **dialect).writerows(rows)
                # With LF line ends python's writer leaves a lone CR bare,
                # which no reader (its own neither) can tell from a line end.
                reader = csv.reader(io.StringIO(out.getvalue(), newline=""), **dialect)
                if list(reader) != rows:
                    continue
                print(json.dumps([out.getvalue(), dialect.get("delimiter", ","),
                                  dialect.get("quotechar", '"'), rows]))
    elif mode == "csv-check":
        bad = 0
        got = lines()
        for line in got:
            text, delimiter, quote, rows = json.loads(line)
            read = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, quotechar=quote))
            bad += read != rows
        print("tables:", len(got), "different:", bad)


main()
