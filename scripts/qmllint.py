#!/usr/bin/env python3
"""Lints every document of the QML module (qml/) with Qt's qmllint.

The build writes what to lint to <build>/qml/qmllint-module.txt: the linter,
the module's import paths and every file listed in qml/CMakeLists.txt. This
script runs qmllint once over all of them, reads its JSON report and lets
through only the warnings that qml/qmllint-allow.txt names (each entry there
says why). Everything else is printed as file:line:column, the message and
the source line, followed by a count per file.

It also fails when a .qml or .js file under qml/ is not listed in
qml/CMakeLists.txt: such a file is not in the program's resources.

Exit status: 0 when clean, 1 when warnings remain (0 with --report-only or
BOOTH_QMLLINT_REPORT_ONLY=1), 2 when the lint could not run or a file is
unlisted (always, as the program would miss that file).
"""

import argparse
import collections
import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QML_DIR = os.path.join(ROOT, "qml")
DEFAULT_ALLOW = os.path.join(QML_DIR, "qmllint-allow.txt")
# qmllint's JSON report types; "info" (unused imports, hints) never fails.
FAILING_TYPES = {"warning", "critical", "fatal"}


class AllowEntry:
    def __init__(self, kind, where, pattern, source, line_number):
        self.kind = kind          # "unqualified" or "warning"
        self.where = where        # file glob under qml/ ("*" for any)
        self.pattern = pattern    # a name, or a regular expression on the message
        self.source = source      # a regular expression on the source line, or None
        self.line_number = line_number
        self.used = 0

    def matches(self, rel_path, message, name, source):
        if not fnmatch.fnmatchcase(rel_path, self.where):
            return False
        if self.kind == "unqualified":
            return message.startswith("Unqualified access") and name == self.pattern
        return (re.search(self.pattern, message) is not None
                and (self.source is None or re.search(self.source, source) is not None))

    def describe(self):
        if self.kind == "unqualified":
            return "unqualified %s" % self.pattern
        text = "warning %s %s" % (self.where, self.pattern)
        return text if self.source is None else "%s ~ %s" % (text, self.source)


def read_allow_list(path):
    """Entries, one a line:
         unqualified NAME              "Unqualified access" to NAME in any file
         warning FILE-GLOB REGEX [~ SOURCE-REGEX]
                                       a warning in a matching file (path under
                                       qml/) whose message matches REGEX (and
                                       whose source line matches SOURCE-REGEX)
       Every entry must follow a comment that explains it."""
    entries = []
    explained = False
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.strip()
            if not line:
                explained = False
                continue
            if line.startswith("#"):
                explained = True
                continue
            parts = line.split(None, 2)
            if parts[0] == "unqualified" and len(parts) == 2:
                entry = AllowEntry("unqualified", "*", parts[1], None, number)
            elif parts[0] == "warning" and len(parts) == 3:
                pattern, _, source = parts[2].partition(" ~ ")
                re.compile(pattern)
                re.compile(source)
                entry = AllowEntry("warning", parts[1], pattern, source or None, number)
            else:
                raise ValueError("%s:%d: cannot read entry %r" % (path, number, line))
            if not explained:
                raise ValueError("%s:%d: entry without a comment above it saying why"
                                 % (path, number))
            entries.append(entry)
    return entries


def read_module(build_dir):
    path = os.path.join(build_dir, "qml", "qmllint-module.txt")
    if not os.path.isfile(path):
        raise FileNotFoundError("%s is missing: configure the build first "
                                "(cmake -S . -B %s)" % (path, build_dir))
    module = {"qmllint": None, "import": [], "file": []}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            key, _, value = line.rstrip("\n").partition(" ")
            if key == "qmllint":
                module["qmllint"] = value
            elif key in module:
                module[key].append(value)
    return module


def unlisted_files(listed):
    listed = {os.path.normpath(f) for f in listed}
    missing = []
    for folder, _, names in os.walk(QML_DIR):
        for name in names:
            if name.endswith((".qml", ".js")):
                path = os.path.normpath(os.path.join(folder, name))
                if path not in listed:
                    missing.append(os.path.relpath(path, ROOT))
    return sorted(missing)


def source_lines(path, cache):
    if path not in cache:
        try:
            with open(path, encoding="utf-8") as handle:
                cache[path] = handle.read().split("\n")
        except OSError:
            cache[path] = []
    return cache[path]


def marked_text(lines, line, column, length):
    """The text a warning points at. qmllint counts columns in UTF-16 units."""
    if not (0 < line <= len(lines)) or column < 1:
        return ""
    units = lines[line - 1].encode("utf-16-le")
    start = 2 * (column - 1)
    return units[start:start + 2 * max(length, 0)].decode("utf-16-le", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")),
                        help="configured build folder (default: $BUILD_DIR or build/)")
    parser.add_argument("--allow", default=DEFAULT_ALLOW, help="allow list (default: %(default)s)")
    parser.add_argument("--report-only", action="store_true",
                        default=os.environ.get("BOOTH_QMLLINT_REPORT_ONLY", "") not in ("", "0"),
                        help="print the warnings but do not fail on them")
    parser.add_argument("paths", nargs="*",
                        help="only report these files or folders (under qml/)")
    args = parser.parse_args()

    try:
        module = read_module(os.path.abspath(args.build))
        allow = read_allow_list(args.allow)
    except (OSError, ValueError, re.error) as error:
        print("qmllint: %s" % error, file=sys.stderr)
        return 2

    status = 0
    unlisted = unlisted_files(module["file"])
    if unlisted:
        print("qmllint: not listed in qml/CMakeLists.txt, so not in the program's resources:")
        for path in unlisted:
            print("  %s" % path)
        status = 2

    with tempfile.TemporaryDirectory() as tmp:
        report_path = os.path.join(tmp, "qmllint.json")
        # Not --ignore-settings: Qt 6.4's qmllint then also drops the -I paths.
        command = [module["qmllint"], "--bare"]
        for path in module["import"]:
            command += ["-I", path]
        command += ["--json", report_path] + module["file"]
        # qmllint exits non-zero whenever it warns; the report tells what.
        run = subprocess.run(command, cwd=QML_DIR, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True)
        try:
            with open(report_path, encoding="utf-8") as handle:
                report = json.load(handle)
        except (OSError, ValueError):
            print(run.stdout, file=sys.stderr)
            print("qmllint: no report from %s (exit %d)" % (module["qmllint"], run.returncode),
                  file=sys.stderr)
            return 2

    wanted = [os.path.normpath(os.path.join(os.getcwd(), p)) for p in args.paths]
    cache = {}
    remaining = collections.OrderedDict()
    allowed = 0
    for entry in sorted(report.get("files", []), key=lambda f: f.get("filename", "")):
        path = os.path.normpath(entry.get("filename", ""))
        if wanted and not any(path == w or path.startswith(w + os.sep) for w in wanted):
            continue
        rel = os.path.relpath(path, QML_DIR)
        lines = source_lines(path, cache)
        if not entry.get("success", True) and not entry.get("warnings"):
            remaining.setdefault(rel, []).append((0, 0, "qmllint could not check this file", ""))
        for warning in entry.get("warnings", []):
            if warning.get("type") not in FAILING_TYPES:
                continue
            line = warning.get("line", 0)
            column = warning.get("column", 0)
            message = warning.get("message", "")
            name = marked_text(lines, line, column, warning.get("length", 0))
            source = lines[line - 1].strip() if 0 < line <= len(lines) else ""
            rule = next((a for a in allow if a.matches(rel, message, name, source)), None)
            if rule:
                rule.used += 1
                allowed += 1
                continue
            if name and message.startswith("Unqualified access"):
                message = "%s \"%s\"" % (message, name)
            remaining.setdefault(rel, []).append((line, column, message, source))

    total = 0
    for rel, warnings in remaining.items():
        for line, column, message, source in warnings:
            print("qml/%s:%d:%d: %s" % (rel, line, column, message))
            if source:
                print("    %s" % source)
            total += 1
    if remaining:
        print()
        print("Warnings per file:")
        for rel, warnings in sorted(remaining.items(), key=lambda item: -len(item[1])):
            print("  %5d  qml/%s" % (len(warnings), rel))
    # A false-warning entry that no longer matches should go; the root-context
    # names stay listed whether or not a document uses them today.
    stale = [a for a in allow if a.kind == "warning" and not a.used and not args.paths]
    for entry in stale:
        print("note: %s:%d: \"%s\" let nothing through" % (
            os.path.relpath(args.allow, ROOT), entry.line_number, entry.describe()))
    print("qmllint: %d warning(s) in %d file(s); %d let through by %s%s" % (
        total, len(remaining), allowed, os.path.relpath(args.allow, ROOT),
        " (report only)" if args.report_only and total else ""))
    if total and not args.report_only:
        status = max(status, 1)
    return status


if __name__ == "__main__":
    sys.exit(main())
