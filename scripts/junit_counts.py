"""What a JUnit file of CTest (--output-junit) or pytest (--junitxml) says, for scripts/test.sh.

    junit_counts.py FILE              prints "PASSED FAILED SKIPPED"
    junit_counts.py --failures FILE   prints each failed test's name and the end of its output
"""

import sys
import xml.etree.ElementTree as ElementTree

OUTPUT_LINES = 30


def outcome(case):
    status = case.get("status")  # CTest's; pytest's cases have none
    if case.find("failure") is not None or case.find("error") is not None or status == "fail":
        return "failed"
    skipped = case.find("skipped")
    if status == "notrun":
        # CTest marks a test "notrun" both when it skipped itself (its skip
        # return code) and when it could not be started.
        return "skipped" if "SKIP_" in skipped.get("message", "") else "failed"
    if status == "disabled" or skipped is not None:
        return "skipped"
    return "passed"


def main(arguments):
    failures = arguments[0] == "--failures"
    cases = ElementTree.parse(arguments[-1]).getroot().iter("testcase")
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for case in cases:
        result = outcome(case)
        counts[result] += 1
        if failures and result == "failed":
            print(f"   {case.get('classname')}.{case.get('name')}: failed"
                  if case.get("classname") != case.get("name") else f"   {case.get('name')}: failed")
            # CTest puts a test's output in system-out, pytest its report in the failure.
            report = [case.findtext(part) or "" for part in ("failure", "error", "system-out")]
            output = "\n".join(report).strip().splitlines()
            for line in output[-OUTPUT_LINES:]:
                print("   | " + line)
    if not failures:
        print(counts["passed"], counts["failed"], counts["skipped"])


if __name__ == "__main__":
    main(sys.argv[1:])
