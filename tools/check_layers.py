#!/usr/bin/env python3
"""Fails when a folder of the engine or of the application model includes one
on a higher floor.

    check_layers.py [<Sources folder> [<app/model folder>]]

The engine is built in floors, each using only those below it:

    Core <- Parsers <- Generators, Analyzers <- Renderers <- CLI

so that a reader can be understood without the writers, and the writers
without the command line. The application model (app/model) is built the same
way, from the helpers every folder uses up to the models of single pages:

    support <- logging, services <- config, library, time <- session, setup
      <- audio, gridrows, radio-setup <- telemetry
      <- graph, grid, map, settings, shell <- home

Folders on one floor may include each other one way only, or the two would be
one knot. An include is read by the folder it names first ("Core/...",
"model/session/..."), quoted or in angle brackets; a relative one ("../x.hpp",
"B.hpp") by where it lands. An engine file may include no Qt header and nothing
outside the engine; a model file nothing but the model, the engine and Qt's
core (QtCore, QtConcurrent: no widgets, no painting), nor does an include in
angle brackets that names another application folder ("<tx-access/core/...>")
pass for a system header. Qt headers named without their module ("<QWidget>")
are looked up in Qt's include folder when one is found (QT_INCLUDE_DIR, else
the usual places); without one only module-named headers are judged. A
folder of either tree that holds code and has no floor fails too, so a new
folder is placed before it is used.

Prints each offending include as `file:line: what`, and the count of
includes between folders when there is none; the exit status is 1 on an
offence, 2 on a usage error.
"""

import os
import re
import sys
from collections import Counter
from functools import lru_cache

ENGINE_FLOORS = {"Core": 0, "Parsers": 1, "Generators": 2, "Analyzers": 2, "Renderers": 3, "CLI": 4}
# "." is the model's own top folder (the application's paths).
MODEL_FLOORS = {
    ".": 0, "support": 0,
    "logging": 1, "services": 1,
    "config": 2, "library": 2, "time": 2,
    "session": 3, "setup": 3,
    "audio": 4, "gridrows": 4, "radio-setup": 4,
    "telemetry": 5,
    "graph": 6, "grid": 6, "map": 6, "settings": 6, "shell": 6,
    "home": 7,
}
SUFFIXES = (".hpp", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
QT_HEADER = re.compile(r"^Q[A-Za-z]*(?:/.*)?$")
# The Qt modules the application model may use.
MODEL_QT_MODULES = {"QtCore", "QtConcurrent"}
QT_INCLUDE_CANDIDATES = ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6",
                         "/usr/include/qt6", "/usr/local/include/qt6")


def qt_include_root():
    """Qt's include folder (one folder per module), or None when none is found."""
    given = os.environ.get("QT_INCLUDE_DIR")
    candidates = (given,) if given else QT_INCLUDE_CANDIDATES
    for candidate in candidates:
        if candidate and os.path.isdir(os.path.join(candidate, "QtCore")):
            return candidate
    return None


@lru_cache(maxsize=None)
def qt_module_of(included, qt_root):
    """The Qt module a Qt header belongs to: named ("QtGui/QPainter"), or found
    in Qt's include folder ("QPainter"); None when it cannot be told."""
    if "/" in included:
        return included.split("/", 1)[0]
    if included.startswith("Qt") and qt_root and os.path.isdir(os.path.join(qt_root, included)):
        return included  # a module's own header, <QtCore>
    if qt_root:
        for module in sorted(os.listdir(qt_root)):
            if os.path.isfile(os.path.join(qt_root, module, included)):
                return module
    return None


class Tree:
    """One layered tree: its folder, its floors and how its includes name them."""

    def __init__(self, name, root, floors, prefix, qt_modules, others, foreign=()):
        self.name = name
        self.root = root
        self.floors = floors
        self.prefix = prefix        # "" for the engine, "model/" for the model
        self.qt_modules = qt_modules  # the Qt modules its files may include
        self.others = others        # folders of lower trees its files may include
        self.foreign = set(foreign)  # folders (of the application) its files may not include

    def folder_of_path(self, path):
        """The floor folder a file of this tree lies in, or None outside it."""
        relative = os.path.relpath(path, self.root)
        if relative.startswith(".."):
            return None
        parts = relative.split(os.sep)
        return parts[0] if len(parts) > 1 else "."

    def named_folder(self, included):
        """The folder an include names by the tree's own prefix, or None."""
        if self.prefix:
            if not included.startswith(self.prefix):
                return None
            rest = included[len(self.prefix):].split("/")
            return rest[0] if len(rest) > 1 else "."
        first = included.split("/", 1)[0]
        return first if "/" in included and first in self.floors else None


def source_files(root):
    for directory, folders, names in os.walk(root):
        folders.sort()
        for name in sorted(names):
            if name.endswith(SUFFIXES):
                yield os.path.join(directory, name)


def qt_offence(tree, included, qt_root):
    """What is wrong with a Qt header in this tree, or None."""
    if not tree.qt_modules:
        return f"the {tree.name} includes the Qt header <{included}>"
    module = qt_module_of(included, qt_root)
    if module is not None and module not in tree.qt_modules:
        return f"the {tree.name} includes <{included}> of {module}, beyond " + ", ".join(sorted(tree.qt_modules))
    return None


def check_tree(tree, offences, qt_root=None):
    edges = Counter()
    where = {}
    shown_base = os.path.dirname(tree.root.rstrip("/")) or "."
    placed = set()
    for path in source_files(tree.root):
        folder = tree.folder_of_path(path)
        shown = os.path.relpath(path, shown_base)
        if folder not in tree.floors:
            if folder not in placed:
                offences.append(f"{shown}: the {tree.name} folder \"{folder}\" has no floor")
                placed.add(folder)
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted, included = match.group(1) == '"', match.group(2)
                target = tree.named_folder(included)
                if target is None and quoted:
                    beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
                    if os.path.exists(beside):
                        target = tree.folder_of_path(beside)
                        if target is None:
                            offences.append(f"{shown}:{number}: \"{included}\" leaves the {tree.name}")
                            continue
                if target is None:
                    first = included.split("/", 1)[0]
                    if QT_HEADER.match(included):
                        wrong = qt_offence(tree, included, qt_root)
                        if wrong:
                            offences.append(f"{shown}:{number}: {wrong}")
                    elif "/" in included and first in tree.others:
                        pass
                    elif "/" in included and first in tree.foreign:
                        offences.append(f"{shown}:{number}: <{included}> names the application folder "
                                        f"\"{first}\", outside the {tree.name}")
                    elif quoted:
                        offences.append(f"{shown}:{number}: \"{included}\" is not a file of the {tree.name}")
                    continue
                if target not in tree.floors:
                    offences.append(f"{shown}:{number}: \"{included}\" names the folder \"{target}\", which has no floor")
                    continue
                edges[(folder, target)] += 1
                where.setdefault((folder, target), f"{shown}:{number}")
                if tree.floors[target] > tree.floors[folder]:
                    offences.append(f"{shown}:{number}: {folder} includes {target}, a higher floor (\"{included}\")")
    for (a, b), _ in sorted(edges.items()):
        if a < b and tree.floors[a] == tree.floors[b] and (b, a) in edges:
            offences.append(f"{where[(a, b)]}: {a} and {b} include each other "
                            f"(also {where[(b, a)]}); on one floor the includes run one way")
    return edges


def report(tree, edges):
    order = sorted(tree.floors, key=lambda name: (tree.floors[name], name))
    print(f"check_layers: the {tree.name}: no include runs up a floor; includes between folders:")
    for folder in order:
        counts = [f"{target} {edges[(folder, target)]}" for target in order
                  if target != folder and edges[(folder, target)]]
        if counts:
            print(f"  {folder:<12} -> " + ", ".join(counts))


def main(argv):
    if len(argv) > 3:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sources = os.path.normpath(argv[1] if len(argv) >= 2 else os.path.join(top, "Sources"))
    model = os.path.normpath(argv[2]) if len(argv) == 3 else (
        None if len(argv) == 2 else os.path.normpath(os.path.join(top, "app", "model")))
    if not os.path.isdir(os.path.join(sources, "Core")):
        print(f"check_layers: {sources} holds no engine (no Core folder)", file=sys.stderr)
        return 2
    application = set()
    if model is not None:
        if not os.path.isdir(model):
            print(f"check_layers: {model} is no folder", file=sys.stderr)
            return 2
        # The application's folders beside the model (its pages), and the model itself.
        top_of_app = os.path.dirname(model)
        application = {name for name in os.listdir(top_of_app) if os.path.isdir(os.path.join(top_of_app, name))}
    trees = [Tree("engine", sources, ENGINE_FLOORS, "", set(), set(), application)]
    if model is not None:
        trees.append(Tree("application model", model, MODEL_FLOORS, "model/", MODEL_QT_MODULES, set(ENGINE_FLOORS),
                          application - {os.path.basename(model)}))
    offences = []
    qt_root = qt_include_root()
    results = [(tree, check_tree(tree, offences, qt_root)) for tree in trees]
    for offence in offences:
        print(offence)
    if offences:
        print(f"check_layers: {len(offences)} include(s) against the floors", file=sys.stderr)
        return 1
    for tree, edges in results:
        report(tree, edges)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
