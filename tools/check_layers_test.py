#!/usr/bin/env python3
"""Checks that check_layers.py refuses what it must and passes the rest.

    check_layers_test.py

Each case builds a small engine tree in a temporary folder and runs the
check over it; the exit status is 1 when a case is judged wrongly.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")

# (name, files {path: text}, whether the check must pass)
CASES = [
    ("downward includes pass", {
        "Core/A.hpp": "#pragma once\n#include <vector>\n",
        "Parsers/P.cpp": '#include "Core/A.hpp"\n#include "Parsers/Q.hpp"\n',
        "Parsers/Q.hpp": "#pragma once\n",
        "Analyzers/Z.cpp": '#include "Generators/G.hpp"\n',
        "Generators/G.hpp": '#include "Parsers/Q.hpp"\n',
        "CLI/main.cpp": '#include "Analyzers/Z.hpp"\n#include "Renderers/R.hpp"\n',
    }, True),
    ("Core including a reader fails", {
        "Core/A.hpp": '#include "Parsers/Q.hpp"\n',
        "Parsers/Q.hpp": "#pragma once\n",
    }, False),
    ("a reader including a generator fails", {
        "Core/A.hpp": "#pragma once\n",
        "Parsers/P.cpp": '  #  include "Generators/Common/S.hpp"\n',
    }, False),
    ("generators and analyzers both ways fail", {
        "Core/A.hpp": "#pragma once\n",
        "Analyzers/Z.cpp": '#include "Generators/G.hpp"\n',
        "Generators/G.cpp": '#include "Analyzers/Z.hpp"\n',
    }, False),
    ("an application header fails", {
        "Core/A.hpp": "#pragma once\n",
        "Renderers/R.cpp": '#include "telemetry/TelemetryViewModel.hpp"\n',
    }, False),
    ("a Qt header fails", {
        "Core/A.hpp": "#include <QString>\n",
    }, False),
    ("a file beside the includer passes", {
        "Core/A.hpp": '#include "B.hpp"\n',
        "Core/B.hpp": "#pragma once\n",
    }, True),
]


def main():
    wrong = 0
    for name, files, passes in CASES:
        with tempfile.TemporaryDirectory() as root:
            sources = os.path.join(root, "Sources")
            for path, text in files.items():
                full = os.path.join(sources, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)
            run = subprocess.run([sys.executable, CHECK, sources], capture_output=True, text=True)
            if (run.returncode == 0) != passes or run.returncode not in (0, 1):
                wrong += 1
                print(f"check_layers_test: {name}: exit {run.returncode}\n{run.stdout}{run.stderr}")
    print(f"check_layers_test: {len(CASES) - wrong} of {len(CASES)} cases right")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
