#!/usr/bin/env python3
"""Checks that the folders' includes follow the CMake targets' links.

Every quoted #include in the project's own code (not tests/ nor bench/) is
mapped to the folder that owns the header. An include of another folder's
header is allowed only when the including file's CMake target itself links
that folder's target (what a linked library links in turn does not count).
events/ may be included from events/, bridge/ and app/ only. The link lists are read from each folder's CMakeLists.txt, and
the links themselves must run one way, down the subsystem order of the root
CMakeLists.txt (BOOTH_SUBSYSTEMS).

Usage: check_layering.py [--graph] [SOURCE_DIR]   (default: the folder above scripts/)
Prints one line per fault, "file:line: ...", and exits 1 when there is any.
With --graph it prints which project targets each folder's target links instead.
"""

import os
import re
import sys

# The folders whose code is checked, with the CMake target each builds.
FOLDER_TARGETS = {
    "core": "core",
    "storage": "storage",
    "camera/sdk": "camerasdk",
    "camera": "camera",
    "layouts": "layouts",
    "composition": "composition",
    "printing": "printing",
    "looks": "looks",
    "payments": "payments",
    "cloud": "cloud",
    "video": "video",
    "events": "events",
    "bridge": "bridge",
    "app": "appwiring",
}
# Files built into another target than their folder's.
FILE_TARGETS = {
    "app/main.cpp": "quorlenta",
}
# Files that are not part of any target that links the project's libraries.
STANDALONE_PREFIXES = ("printing/statuslib/",)
# Folders whose headers only the facade and what sits above it may include.
EVENTS_INCLUDERS = {"events", "bridge", "app"}

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
COMMAND_RE = re.compile(r"\b(add_library|qt_add_executable|add_executable|"
                        r"target_link_libraries)\s*\(([^)]*)\)", re.S)


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def subsystem_order(root):
    """The folder order of BOOTH_SUBSYSTEMS in the root CMakeLists.txt."""
    text = strip_comments(open(os.path.join(root, "CMakeLists.txt")).read())
    match = re.search(r"set\s*\(\s*BOOTH_SUBSYSTEMS\s+([^)]*)\)", text)
    if not match:
        sys.exit("check_layering: no BOOTH_SUBSYSTEMS in the root CMakeLists.txt")
    return match.group(1).split()


def read_links(root, targets):
    """target -> {"all": set} of the project targets it links directly."""
    links = {t: {"all": set()} for t in targets}
    cmake_files = [os.path.join(root, "CMakeLists.txt")]
    for folder in FOLDER_TARGETS:
        path = os.path.join(root, folder, "CMakeLists.txt")
        if os.path.exists(path):
            cmake_files.append(path)
    for path in cmake_files:
        text = strip_comments(open(path).read())
        for command, body in COMMAND_RE.findall(text):
            words = body.split()
            if command != "target_link_libraries" or not words:
                continue
            target = words[0]
            if target not in links:
                continue
            links[target]["all"].update(word for word in words[1:] if word in targets)
    # The program links every subsystem library (the root's foreach).
    root_text = strip_comments(open(os.path.join(root, "CMakeLists.txt")).read())
    if re.search(r"target_link_libraries\s*\(\s*quorlenta\s+PRIVATE\s+\$\{lib\}", root_text):
        links["quorlenta"]["all"].update(t for t in targets if t != "quorlenta")
    return links


def folder_of(relpath):
    """The checked folder a file belongs to (the longest matching one)."""
    best = None
    for folder in FOLDER_TARGETS:
        if relpath.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    args = sys.argv[1:]
    graph = "--graph" in args
    args = [a for a in args if a != "--graph"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    order = subsystem_order(root)
    targets = set(FOLDER_TARGETS.values()) | set(FILE_TARGETS.values())
    links = read_links(root, targets)
    if graph:
        for folder in order:
            if folder in FOLDER_TARGETS:
                target = FOLDER_TARGETS[folder]
                linked = [t for t in (FOLDER_TARGETS[f] for f in order if f in FOLDER_TARGETS)
                          if t in links[target]["all"]]
                print(f"{folder + '/':14} ({target}): {', '.join(linked) or '-'}")
        return 0

    # Links run down the subsystem order only (and so never in a circle).
    rank = {}
    for index, folder in enumerate(order):
        if folder in FOLDER_TARGETS:
            rank[FOLDER_TARGETS[folder]] = index
    for target in sorted(links):
        for linked in sorted(links[target]["all"]):
            if target in rank and linked in rank and rank[linked] >= rank[target]:
                faults.append(f"CMake: {target} links {linked}, which does not come before "
                              f"it in BOOTH_SUBSYSTEMS")

    # Who owns each header: path from the root, and by file name.
    owners_by_name = {}
    files = []
    for folder in FOLDER_TARGETS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                owner = folder_of(rel)
                if owner != folder:
                    continue  # belongs to a nested checked folder (camera/sdk)
                if name.endswith(SOURCE_SUFFIXES):
                    files.append((rel, owner))
                    owners_by_name.setdefault(name, set()).add(owner)

    for rel, folder in files:
        if rel.startswith(STANDALONE_PREFIXES):
            continue
        target = FILE_TARGETS.get(rel, FOLDER_TARGETS[folder])
        allowed = links[target]["all"]
        here = os.path.dirname(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                include = match.group(1)
                # Quoted includes look beside the file first, then on the
                # include path; a path with a folder names it from the root.
                beside = os.path.normpath(os.path.join(here, include)).replace(os.sep, "/")
                if os.path.exists(os.path.join(root, beside)) and folder_of(beside) == folder:
                    continue
                if "/" in include and os.path.exists(os.path.join(root, include)):
                    candidates = {folder_of(include)} - {None}
                else:
                    candidates = owners_by_name.get(os.path.basename(include), set())
                if not candidates or folder in candidates:
                    continue  # not the project's header, or the folder's own
                where = f"{rel}:{number}"
                if "events" in candidates and folder not in EVENTS_INCLUDERS:
                    faults.append(f"{where}: includes \"{include}\" from events/; only "
                                  f"{', '.join(sorted(EVENTS_INCLUDERS))} may")
                    continue
                if not any(FOLDER_TARGETS[c] in allowed for c in candidates):
                    owner = " or ".join(sorted(c + "/" for c in candidates))
                    faults.append(f"{where}: includes \"{include}\" from {owner}, but "
                                  f"{target} does not link "
                                  f"{' or '.join(sorted(FOLDER_TARGETS[c] for c in candidates))}")

    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layering: {len(faults)} fault(s)")
        return 1
    print("check_layering: every include follows the CMake links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
