"""What a JUnit file of CTest (--output-junit) or pytest (--junitxml) says, for scripts/test.sh.

    junit_counts.py FILE              prints "PASSED FAILED SKIPPED"
    junit_counts.py --report FILE     prints each failed test's name and the end of its output,
                                      and each skipped test's name and why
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


def label(case):
    name, suite = case.get("name"), case.get("classname")
    return name if suite in (None, name) else f"{suite}.{name}"


def report(case, result):
    """A failed test's name and the end of its output; a skipped one's name and why."""
    # CTest puts a test's output in system-out, pytest its report in the failure.
    parts = [case.findtext(part) or "" for part in ("failure", "error", "system-out")]
    output = "\n".join(parts).strip().splitlines()
    if result == "failed":
        print(f"   {label(case)}: failed")
        for line in output[-OUTPUT_LINES:]:
            print("   | " + line)
    else:
        skipped = case.find("skipped")
        # Ours say "skipped: why"; GoogleTest's GTEST_SKIP puts its message after "FILE:LINE: Skipped".
        why = next((line for line in output if line.startswith("skipped")), None)
        after = [output[i + 1] for i, line in enumerate(output[:-1]) if line.endswith(": Skipped")]
        why = why or (after[0].strip() if after else None)
        print(f"   {label(case)}: {why or (skipped.get('message') if skipped is not None else 'disabled')}")


def main(arguments):
    reporting = arguments[0] == "--report"
    cases = ElementTree.parse(arguments[-1]).getroot().iter("testcase")
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for case in cases:
        result = outcome(case)
        counts[result] += 1
        if reporting and result != "passed":
            report(case, result)
    if not reporting:
        print(counts["passed"], counts["failed"], counts["skipped"])


if __name__ == "__main__":
    main(sys.argv[1:])
