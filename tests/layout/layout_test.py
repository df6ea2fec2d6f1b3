#!/usr/bin/env python3
"""The folder order of src/, held here and nowhere else.

Each folder is a library that uses only the folders it comes after. The core (tables to
report) works on bytes and values; the console side (platform, tui) knows nothing of the
core; pictures draws the Spectrum's pictures on the console model for the screens and the
batch tools; the screens meet everything, and app is on top. The test fails when
  - a folder of src/ is missing from ORDER, or ORDER names one that is not there;
  - a file includes a folder it does not come after, or includes a project file by a
    relative name ("x.h", "../tui/x.h") or one that does not exist;
  - a file of KEPT_APART includes a folder it is kept apart from;
  - a qelt_library() line of CMakeLists.txt links anything but the folders ORDER puts
    right before it, in the same order.
Usage: layout_test.py SOURCE_DIR
"""
import os
import re
import sys

# Each folder, with the folders it comes right after.
ORDER = [
    ("tables", []),
    ("files", ["tables"]),
    ("snapshot", ["files"]),
    ("annotations", ["snapshot"]),
    ("z80", ["annotations"]),
    ("machine", ["z80"]),
    ("spectrum", ["machine"]),
    ("report", ["spectrum"]),
    ("platform", ["files"]),
    ("pictures", ["report", "platform"]),
    ("tui", ["platform"]),
    ("screens", ["pictures", "tui"]),
    ("app", ["screens"]),
]

# Files that may not include folders their own folder comes after: the batch tools run
# without the screen.
KEPT_APART = {
    "app/batch.cpp": {"tui", "screens"},
    "app/import_command.cpp": {"tui", "screens"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
LIBRARY = re.compile(r'^qelt_library\((\w+)((?:\s+qelt_\w+)*)\)', re.M)


def reachable(folder, after):
    seen, todo = set(), list(after[folder])
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(after[f])
    return seen


def main(top):
    src = os.path.join(top, "src")
    after = dict(ORDER)
    faults = []
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in folders:
        if d not in after:
            faults.append(f"src/{d}/ has no place in the folder order")
    for d in after:
        if d not in folders:
            faults.append(f"the folder order names src/{d}/, which is not there")

    for root, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            folder = rel.split(os.sep)[0] if os.sep in rel else None
            allowed = ({folder} | reachable(folder, after)) if folder in after else set(after)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, target = m.groups()
                    where = f"src/{rel}:{number}: {target}"
                    first = target.split("/")[0]
                    if quote == "<":
                        if first in after:
                            faults.append(f"{where}: a project file in <>")
                        continue
                    if "/" not in target or first not in after or ".." in target.split("/"):
                        faults.append(f"{where}: not a path from src/ (folder/file)")
                    elif not os.path.isfile(os.path.join(src, target)):
                        faults.append(f"{where}: no such file")
                    elif first not in allowed:
                        faults.append(f"{where}: src/{folder}/ does not come after src/{first}/")
                    elif first in KEPT_APART.get(rel.replace(os.sep, "/"), ()):
                        faults.append(f"{where}: src/{rel} is kept apart from src/{first}/")

    with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as f:
        cmake = f.read()
    linked = {m.group(1): [l[len("qelt_"):] for l in m.group(2).split()] for m in LIBRARY.finditer(cmake)}
    for d, before in ORDER:
        if d not in linked:
            faults.append(f"CMakeLists.txt: no qelt_library({d} ...)")
        elif linked[d] != before:
            want = " ".join("qelt_" + b for b in before)
            faults.append(f"CMakeLists.txt: qelt_library({d}) links {linked[d]}, the order says [{want}]")
    order_in_cmake = [m.group(1) for m in LIBRARY.finditer(cmake)]
    if order_in_cmake != [d for d, _ in ORDER]:
        faults.append(f"CMakeLists.txt: the libraries are made in the order {order_in_cmake}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
