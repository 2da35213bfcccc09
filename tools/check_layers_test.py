#!/usr/bin/env python3
"""Checks that check_layers.py refuses what it must and passes the rest.

    check_layers_test.py

Each case builds a small engine tree (and for the model's cases an
application model beside it) in a temporary folder and runs the check over
it; the exit status is 1 when a case is judged wrongly.
"""

import os
import subprocess
import sys
import tempfile

from check_tree_fixture import write_tree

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
    ("a relative include up a floor fails", {
        "Core/A.hpp": '#include "../Parsers/Q.hpp"\n',
        "Parsers/Q.hpp": "#pragma once\n",
    }, False),
    ("a relative include down a floor passes", {
        "Core/A.hpp": "#pragma once\n",
        "Parsers/Q.hpp": '#include "../Core/A.hpp"\n',
    }, True),
    ("an engine include in angle brackets up a floor fails", {
        "Core/A.hpp": "#include <Parsers/Q.hpp>\n",
        "Parsers/Q.hpp": "#pragma once\n",
    }, False),
    ("an engine folder with no floor fails", {
        "Core/A.hpp": "#pragma once\n",
        "Plugins/P.cpp": '#include "Core/A.hpp"\n',
    }, False),
]

# The same for the application model: (name, files below app/model, passes).
MODEL_CASES = [
    ("downward includes and the engine pass", {
        "support/S.hpp": "#pragma once\n#include <QString>\n",
        "session/X.hpp": '#include "model/support/S.hpp"\n#include "Core/A.hpp"\n',
        "telemetry/T.cpp": '#include "model/session/X.hpp"\n#include "model/ApplicationPaths.hpp"\n',
        "ApplicationPaths.hpp": "#pragma once\n",
        "home/H.cpp": '#include "model/telemetry/T.hpp"\n#include "model/settings/P.hpp"\n',
        "gridrows/R.hpp": '#include "model/session/X.hpp"\n',
        "grid/G.cpp": '#include "model/gridrows/R.hpp"\n#include "model/telemetry/T.hpp"\n',
    }, True),
    ("the grid's rows including the telemetry view model fail", {
        "gridrows/R.cpp": '#include "model/telemetry/TelemetryViewModel.hpp"\n',
        "telemetry/TelemetryViewModel.hpp": '#include "model/gridrows/R.hpp"\n',
    }, False),
    ("telemetry including a page's model fails", {
        "telemetry/T.cpp": '#include "model/grid/GridController.hpp"\n',
        "grid/GridController.hpp": "#pragma once\n",
    }, False),
    ("a relative include up a floor fails", {
        "session/X.cpp": '#include "../shell/TimeFormat.hpp"\n',
        "shell/TimeFormat.hpp": "#pragma once\n",
    }, False),
    ("a model include in angle brackets up a floor fails", {
        "session/X.cpp": "#include <model/telemetry/T.hpp>\n",
        "telemetry/T.hpp": "#pragma once\n",
    }, False),
    ("pages' models on one floor both ways fail", {
        "grid/G.cpp": '#include "model/map/M.hpp"\n',
        "map/M.cpp": '#include "model/grid/G.hpp"\n',
    }, False),
    ("a model folder with no floor fails", {
        "support/S.hpp": "#pragma once\n",
        "widgets/W.cpp": '#include "model/support/S.hpp"\n',
    }, False),
    ("a page's header fails", {
        "telemetry/T.cpp": '#include "grid-map/GridPageView.hpp"\n',
    }, False),
    ("another application folder's header in angle brackets fails", {
        "telemetry/T.cpp": "#include <tx-access/core/ADBService.hpp>\n",
        "../tx-access/core/ADBService.hpp": "#pragma once\n",
    }, False),
    ("Qt's core and concurrency, named either way, pass", {
        "support/S.hpp": "#include <QString>\n#include <QtCore/QObject>\n#include <QtConcurrent/QtConcurrentRun>\n",
    }, True),
    ("a widgets header named by its module fails", {
        "support/S.hpp": "#include <QtWidgets/QWidget>\n",
    }, False),
    ("a widgets header named alone fails", {
        "support/S.hpp": "#include <QWidget>\n",
    }, False),
    ("a painting header named alone fails", {
        "session/X.cpp": "#include <QPainter>\n",
    }, False),
]

# A stand-in for Qt's include folder (one folder per module), so that the
# cases judge headers named without their module the same on any machine.
QT_HEADERS = {
    "QtCore/QString": "", "QtCore/QObject": "", "QtConcurrent/QtConcurrentRun": "",
    "QtWidgets/QWidget": "", "QtGui/QPainter": "",
}


def main():
    wrong = 0
    runs = [(name, files, {}, passes) for name, files, passes in CASES]
    runs += [(name, {"Core/A.hpp": "#pragma once\n"}, files, passes) for name, files, passes in MODEL_CASES]
    qt = tempfile.TemporaryDirectory()
    write_tree(qt.name, QT_HEADERS)
    environment = dict(os.environ, QT_INCLUDE_DIR=qt.name)
    for name, engine, model, passes in runs:
        with tempfile.TemporaryDirectory() as root:
            sources = os.path.join(root, "Sources")
            write_tree(sources, engine)
            arguments = [sources]
            if model:
                arguments.append(os.path.join(root, "app", "model"))
                write_tree(arguments[-1], model)
            run = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True, env=environment)
            if (run.returncode == 0) != passes or run.returncode not in (0, 1):
                wrong += 1
                print(f"check_layers_test: {name}: exit {run.returncode}\n{run.stdout}{run.stderr}")
    qt.cleanup()
    print(f"check_layers_test: {len(runs) - wrong} of {len(runs)} cases right")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
