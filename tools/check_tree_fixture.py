"""The scratch trees the checks' own cases are run on."""

import os


def write_tree(folder, files):
    """Writes each {relative path: text} below folder, making its folders."""
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
