#!/usr/bin/env python3
"""Prints the closing lines of scripts/test from the JUnit files that ctest
wrote: first the output of each failed test (its last lines), then for each
pass how many of its tests passed, failed and were skipped, its slowest
test, and the names of those that failed.

    summary.py NAME=FILE.xml ...
"""
import sys
import xml.etree.ElementTree as ET

SHOWN_LINES = 40  # of a failed test's output


def outcome(case):
    status = case.get("status")
    if case.find("failure") is not None or status == "fail":
        return "failed"
    if status in ("notrun", "disabled") or case.find("skipped") is not None:
        return "skipped"
    return "passed"


def main():
    passes = []
    for arg in sys.argv[1:]:
        name, path = arg.split("=", 1)
        try:
            passes.append((name, list(ET.parse(path).getroot().iter("testcase"))))
        except (OSError, ET.ParseError):
            passes.append((name, None))

    for name, cases in passes:
        for case in cases or []:
            if outcome(case) != "failed":
                continue
            print(f"== {name}: {case.get('name')} failed")
            text = case.findtext("system-out") or ""
            lines = text.rstrip("\n").split("\n")
            if len(lines) > SHOWN_LINES:
                print(f"(the last {SHOWN_LINES} of {len(lines)} lines)")
            print("\n".join(lines[-SHOWN_LINES:]))

    print("== summary")
    for name, cases in passes:
        if cases is None:
            print(f"{name}: did not run")
            continue
        counts = {"passed": 0, "failed": 0, "skipped": 0}
        for case in cases:
            counts[outcome(case)] += 1
        line = f"{name}: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped"
        timed = [(float(case.get("time") or 0), case.get("name")) for case in cases]
        if timed:
            seconds, slowest = max(timed)
            line += f"; slowest {slowest} ({seconds:.1f} s)"
        print(line)
        for case in cases:
            if outcome(case) == "failed":
                print(f"  failed: {case.get('name')}")


main()
