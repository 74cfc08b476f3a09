#!/usr/bin/env python3
"""Prints the closing summary of scripts/test: for each suite, how many of
its tests passed, failed and were skipped, and the names of those that
failed, read from the JUnit files that ctest wrote.

    summary.py NAME=FILE.xml ...
"""
import sys
import xml.etree.ElementTree as ET


def main():
    print("== summary")
    for arg in sys.argv[1:]:
        name, path = arg.split("=", 1)
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError):
            print(f"{name}: did not run")
            continue
        passed, failed, skipped = 0, [], 0
        for case in cases:
            status = case.get("status")
            if case.find("failure") is not None or status == "fail":
                failed.append(case.get("name"))
            elif status in ("notrun", "disabled") or case.find("skipped") is not None:
                skipped += 1
            else:
                passed += 1
        print(f"{name}: {passed} passed, {len(failed)} failed, {skipped} skipped")
        for test in failed:
            print(f"  failed: {test}")


main()
