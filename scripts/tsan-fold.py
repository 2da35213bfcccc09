#!/usr/bin/env python3
"""Folds ThreadSanitizer reports into groups by the pair of stacks.

Usage: scripts/tsan-fold.py [--examples 0|1] LOG...

A run of the application tests prints hundreds of reports, most of them the
same few pairs met by many tests. Each report is keyed by its kind and, for
each of its first two stacks, the top frame in our own code (a frame whose
file lies under the source tree and outside the system's headers) or, when
the stack holds none, its top frame and library. Groups are printed largest
first with the tests they came from (when the log holds GoogleTest's RUN
lines) and the first report of each group in full.
"""
import argparse
import collections
import re
import sys

FRAME = re.compile(r"^\s+#(\d+) (.*?) (\S+?)(?::(\d+))?(?::\d+)? \((\S+?)\+0x[0-9a-f]+\)$")
FRAME_NO_LIB = re.compile(r"^\s+#(\d+) (.*?) (\S+?)(?::(\d+))?(?::\d+)?$")
STACK_HEAD = re.compile(r"^  (\S.*?)(?: of size \d+ at 0x[0-9a-f]+)? by (main thread|thread T\d+)")
RUN = re.compile(r"^\[ RUN      \] (\S+)")
SOURCE_ROOTS = ("/work/src/",)


def own_frame(frame):
    return any(frame[2].startswith(root) for root in SOURCE_ROOTS)


def short_function(function):
    function = re.sub(r"\(.*", "", function)
    function = re.sub(r"<[^<>]*(<[^<>]*>[^<>]*)*>", "<>", function)
    return function.replace("veltrana::app::", "").replace("veltrana::", "")


def describe(stack):
    if not stack:
        # "[failed to restore the stack]": the tool no longer holds the history.
        return "(stack not kept by the tool)"
    for frame in stack:
        if own_frame(frame):
            _, function, path, line, _ = frame
            return f"{short_function(function)} {path.split('/work/src/', 1)[1]}:{line}"
    # The tool's own interceptors (memcpy, read, operator new) say less than
    # the library that called them.
    outside = [frame for frame in stack if "libtsan" not in frame[4]] or stack
    _, function, path, line, library = outside[0]
    return f"{short_function(function)} [{library.rsplit('/', 1)[-1]}]"


def parse(lines):
    """Yields (kind, stacks, text, test) for every report."""
    test = None
    report = None
    for line in lines:
        line = line.rstrip("\n")
        run = RUN.match(line)
        if run:
            test = run.group(1)
        if line.startswith("WARNING: ThreadSanitizer: "):
            kind = line[len("WARNING: ThreadSanitizer: "):]
            kind = re.sub(r" \(pid=\d+\)", "", kind)
            report = {"kind": kind, "stacks": [], "text": [line], "test": test, "current": None}
            continue
        if report is None:
            continue
        report["text"].append(line)
        if line.startswith("SUMMARY: ThreadSanitizer"):
            yield report["kind"], report["stacks"], "\n".join(report["text"]), report["test"]
            report = None
            continue
        head = STACK_HEAD.match(line)
        if head and len(report["stacks"]) < 2:
            report["stacks"].append([])
            report["current"] = report["stacks"][-1]
            continue
        if line.startswith("  ") and not line.startswith("    "):
            report["current"] = None
            continue
        if report["current"] is not None:
            frame = FRAME.match(line) or FRAME_NO_LIB.match(line)
            if frame:
                groups = frame.groups()
                report["current"].append(groups if len(groups) == 5 else groups + ("",))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--examples", type=int, default=1, help="1: the first report of each group; 0: none")
    parser.add_argument("logs", nargs="+")
    args = parser.parse_args()

    groups = collections.OrderedDict()
    total = 0
    for path in args.logs:
        with open(path, errors="replace") as log:
            for kind, stacks, text, test in parse(log):
                total += 1
                key = (kind,) + tuple(describe(stack) for stack in stacks[:2])
                group = groups.setdefault(key, {"count": 0, "tests": collections.Counter(), "example": text})
                group["count"] += 1
                group["tests"][test or "?"] += 1
    print(f"{total} reports in {len(groups)} groups")
    for key, group in sorted(groups.items(), key=lambda item: -item[1]["count"]):
        print(f"\n== {group['count']} x {key[0]}")
        for side in key[1:]:
            print(f"   {side}")
        tests = ", ".join(f"{name} ({count})" for name, count in group["tests"].most_common(6))
        print(f"   tests: {tests}{' ...' if len(group['tests']) > 6 else ''}")
        if args.examples > 0:
            print("\n".join("      " + line for line in group["example"].splitlines()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
