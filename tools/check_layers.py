#!/usr/bin/env python3
"""Fails when an engine folder includes one on a higher floor.

    check_layers.py [<Sources folder>]

The engine is built in floors, each using only those below it:

    Core <- Parsers <- Generators, Analyzers <- Renderers <- CLI

so that a reader can be understood without the writers, and the writers
without the command line. Generators and Analyzers share a floor; between the
two the includes may run one way only, or the two would be one knot. Every
quoted include of an engine file names its folder first ("Core/...",
"Parsers/..."), which is what is read here; an include that names no engine
folder (the application's, say) is refused too, as is any Qt header, since
the engine runs without one.

Prints each offending include as `file:line: what`, and the count of
includes between folders when there is none; the exit status is 1 on an
offence, 2 on a usage error.
"""

import os
import re
import sys
from collections import Counter

FLOORS = {"Core": 0, "Parsers": 1, "Generators": 2, "Analyzers": 2, "Renderers": 3, "CLI": 4}
SUFFIXES = (".hpp", ".cpp", ".h")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED_QT = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]*(?:/[^>]*)?)>")


def engine_files(root):
    for folder in sorted(FLOORS):
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield folder, os.path.join(directory, name)


def check(root):
    offences = []
    edges = Counter()
    where = {}
    for folder, path in engine_files(root):
        shown = os.path.relpath(path, os.path.dirname(root.rstrip("/")) or ".")
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                qt = ANGLED_QT.match(line)
                if qt:
                    offences.append(f"{shown}:{number}: the engine includes the Qt header <{qt.group(1)}>")
                    continue
                match = QUOTED.match(line)
                if not match:
                    continue
                included = match.group(1)
                target = included.split("/", 1)[0]
                if target not in FLOORS:
                    # A file beside the includer is its own folder's.
                    if os.path.exists(os.path.join(os.path.dirname(path), included)):
                        target = folder
                    else:
                        offences.append(f"{shown}:{number}: \"{included}\" is not an engine file")
                        continue
                edges[(folder, target)] += 1
                where.setdefault((folder, target), f"{shown}:{number}")
                if FLOORS[target] > FLOORS[folder]:
                    offences.append(f"{shown}:{number}: {folder} includes {target}, a higher floor (\"{included}\")")
    for (a, b), _ in sorted(edges.items()):
        if a < b and FLOORS[a] == FLOORS[b] and (b, a) in edges:
            offences.append(f"{where[(a, b)]}: {a} and {b} include each other "
                            f"(also {where[(b, a)]}); on one floor the includes run one way")
    return offences, edges


def main(argv):
    if len(argv) > 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Sources")
    root = os.path.normpath(root)
    if not os.path.isdir(os.path.join(root, "Core")):
        print(f"check_layers: {root} holds no engine (no Core folder)", file=sys.stderr)
        return 2
    offences, edges = check(root)
    for offence in offences:
        print(offence)
    if offences:
        print(f"check_layers: {len(offences)} include(s) against the engine's floors", file=sys.stderr)
        return 1
    order = sorted(FLOORS, key=lambda name: (FLOORS[name], name))
    print("check_layers: no include runs up a floor; includes between folders:")
    for folder in order:
        counts = [f"{target} {edges[(folder, target)]}" for target in order if edges[(folder, target)]]
        print(f"  {folder:<10} -> " + ", ".join(counts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
