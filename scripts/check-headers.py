#!/usr/bin/env python3
"""Checks that every header of the source tree compiles on its own.

    scripts/check-headers.py [BUILD_DIR] [-j N] [--no-test-headers] [--sources FOLDER]...
                                              (after building BUILD_DIR)

Each header is included alone into an empty unit and compiled with
-fsyntax-only, with the include folders and definitions of its own target,
read from BUILD_DIR/compile_commands.json (default build/test): the command
of its own source (X.cpp beside X.h), else of the nearest source that
includes it (directly or through other headers), else of the nearest source
of its folder or above. (Being the first include of its own source proves
less: the compiler instantiates templates such as QPointer<T>::data() at the
end of that source, where T may be complete.) The checks run as a Ninja build
in BUILD_DIR/header-check, in parallel, and a second run checks only the
headers whose text or includes changed. Headers no compiled source reaches
(a part this build leaves out) are named and not checked. Exits non-zero
when a header does not compile on its own.

--no-test-headers leaves out the headers of tests/ folders: the test
programs' own helpers, which only the tests include.

--sources FOLDER also compiles each source of FOLDER with -fsyntax-only and
its own command: a sanitizer build configures the benchmarks but builds
none, and this keeps them compiling.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys

HEADER_SUFFIXES = (".h", ".hpp")
# Options of a compile command that name its source, output or dependency
# file: the check writes its own.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP_ALONE = {"-c", "-MD", "-MMD"}


def source_headers(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard", "--", "*.h", "*.hpp"],
                             check=True, capture_output=True).stdout.decode()
        names = [n for n in out.split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, subs, files in os.walk(root):
            subs[:] = [s for s in subs if not s.startswith((".", "build"))]
            names += [os.path.relpath(os.path.join(folder, f), root)
                      for f in files if f.endswith(HEADER_SUFFIXES)]
    return sorted(os.path.join(root, n) for n in names
                  if n.endswith(HEADER_SUFFIXES) and os.path.isfile(os.path.join(root, n)))


def unity_members(path):
    """The sources a unity-build file includes, or the file itself."""
    if "/Unity/unity_" not in path:
        return [path]
    try:
        with open(path) as f:
            members = re.findall(r'^#include "(/[^"]+)"', f.read(), re.M)
    except OSError:
        return [path]
    return members or [path]


def include_dirs(args, directory):
    """The -I folders of a command, in order."""
    dirs = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-I" and i + 1 < len(args):
            dirs.append(os.path.normpath(os.path.join(directory, args[i + 1])))
            i += 1
        elif a.startswith("-I"):
            dirs.append(os.path.normpath(os.path.join(directory, a[2:])))
        i += 1
    return dirs


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)


class Includes:
    """The project's headers a source includes, directly or through other
    headers, found as the compiler finds them (its own folder for quoted
    names, then the -I folders), each by its real path."""

    def __init__(self, root):
        self.root = root + os.sep
        self.texts = {}
        self.files = {}

    def names(self, path):
        if path not in self.texts:
            try:
                with open(path, errors="replace") as f:
                    self.texts[path] = INCLUDE.findall(f.read())
            except OSError:
                self.texts[path] = []
        return self.texts[path]

    def resolve(self, folder, name):
        p = os.path.join(folder, name)
        if p not in self.files:
            self.files[p] = os.path.realpath(p) if os.path.isfile(p) else None
        return self.files[p]

    def reached(self, source, dirs):
        seen = set()
        todo = [source]
        while todo:
            current = todo.pop()
            for kind, name in self.names(current):
                for d in ([os.path.dirname(current)] if kind == '"' else []) + dirs:
                    found = self.resolve(d, name)
                    if found:
                        if found.startswith(self.root) and found not in seen:
                            seen.add(found)
                            todo.append(found)
                        break
        return seen


def check_args(args, source):
    """The command with its source, output and dependency options taken out."""
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in DROP_WITH_VALUE:
            skip = True
            continue
        if a in DROP_ALONE or a == source:
            continue
        out.append(a)
    return out


def ninja_path(path):
    """A path as a Ninja build line names it."""
    return path.replace("$", "$$").replace(":", "$:").replace(" ", "$ ")


def common_length(a, b):
    return len(os.path.commonpath([a, b]).split(os.sep))


def main():
    here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(here, "build", "test"))
    parser.add_argument("-j", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--sources", action="append", default=[], metavar="FOLDER",
                        help="also compile the sources of FOLDER (relative to the source tree) "
                             "with -fsyntax-only, for programs the build leaves out")
    parser.add_argument("--no-test-headers", action="store_true",
                        help="leave out the headers of tests/ folders (the test programs' own helpers)")
    opts = parser.parse_args()
    build = os.path.realpath(opts.build_dir)
    try:
        with open(os.path.join(build, "compile_commands.json")) as f:
            entries = json.load(f)
    except OSError as e:
        sys.exit(f"check-headers: {e.strerror}: {e.filename} (configure the build first)")

    sources = []      # (source, command) of every compiled source
    includers = {}    # header -> [(source, command)] of the sources that include it
    reach = Includes(here)
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        directory = e["directory"]
        source = os.path.normpath(os.path.join(directory, e["file"]))
        rec = {"args": check_args(args, e["file"]), "dir": directory,
               "lang": "c" if source.endswith(".c") else "c++"}
        dirs = include_dirs(args, directory)
        for member in unity_members(source):
            member = os.path.realpath(member)
            sources.append((member, rec))
            for h in reach.reached(member, dirs):
                includers.setdefault(h, []).append((member, rec))

    folders = [os.path.join(here, f.rstrip("/")) + os.sep for f in opts.sources]
    alone = {}        # source -> command, one each
    for source, rec in sources:
        if any(source.startswith(f) for f in folders):
            alone.setdefault(source, rec)

    chosen = []
    unchecked = []
    for h in source_headers(here):
        if opts.no_test_headers and "/tests/" in h[len(here):]:
            continue
        stem = os.path.splitext(h)[0]
        folder = os.path.dirname(h)

        def rank(item):
            member = item[0]
            # Its own source first, then the nearest, code before its tests.
            return (os.path.splitext(member)[0] == stem, common_length(member, h), "/tests/" not in member)

        candidates = includers.get(h)
        if not candidates:
            # Included by no compiled source: a source of its folder or above.
            candidates = [s for s in sources
                          if folder == os.path.dirname(s[0]) or folder.startswith(os.path.dirname(s[0]) + os.sep)]
        if not candidates:
            unchecked.append(h)
            continue
        chosen.append((h, max(candidates, key=rank)[1]))

    out = os.path.join(build, "header-check")
    os.makedirs(out, exist_ok=True)
    empty = os.path.join(out, "empty")
    if not os.path.exists(empty):
        open(empty, "w").close()
    # The header is included into an empty unit, as its first include.
    lines = ["ninja_required_version = 1.10", "",
             "rule check",
             f"  command = cd $dir && $args -fsyntax-only -include $in -x $lang {shlex.quote(empty)}"
             " -MD -MF $out.d -MT $out && touch $out",
             "  depfile = $out.d", "  deps = gcc", "  description = header $in", "",
             "rule source",
             "  command = cd $dir && $args -fsyntax-only -x $lang $in -MD -MF $out.d -MT $out && touch $out",
             "  depfile = $out.d", "  deps = gcc", "  description = source $in", ""]
    stamps = []
    for h, rec in chosen:
        # Absolute: the rule runs in the command's own folder.
        stamp = ninja_path(os.path.join(out, os.path.relpath(h, here).replace(os.sep, "__") + ".ok"))
        stamps.append(stamp)
        lines += [f"build {stamp}: check {ninja_path(h)}",
                  f"  dir = {shlex.quote(rec['dir'])}",
                  f"  args = {' '.join(shlex.quote(a) for a in rec['args']).replace('$', '$$')}",
                  f"  lang = {rec['lang']}"]
    for source, rec in sorted(alone.items()):
        stamp = ninja_path(os.path.join(out, os.path.relpath(source, here).replace(os.sep, "__") + ".ok"))
        stamps.append(stamp)
        lines += [f"build {stamp}: source {ninja_path(source)}",
                  f"  dir = {shlex.quote(rec['dir'])}",
                  f"  args = {' '.join(shlex.quote(a) for a in rec['args']).replace('$', '$$')}",
                  f"  lang = {rec['lang']}"]
    lines += ["", "build all: phony " + " ".join(stamps), "default all", ""]
    text = "\n".join(lines)
    ninja_file = os.path.join(out, "build.ninja")
    try:
        with open(ninja_file) as f:
            same = f.read() == text
    except OSError:
        same = False
    if not same:
        with open(ninja_file, "w") as f:
            f.write(text)

    for h in unchecked:
        print(f"check-headers: not checked, no compiled source reaches it: {os.path.relpath(h, here)}")
    run = subprocess.run(["ninja", "-C", out, "-k", "0", "-j", str(opts.j), "--quiet"])
    if run.returncode != 0:
        print("check-headers: a header above does not compile on its own (it must include "
              "what it uses), or a source above does not compile", file=sys.stderr)
        return 1
    print(f"check-headers: {len(chosen)} headers compile on their own"
          + (f", {len(alone)} sources of {', '.join(opts.sources)} compile" if opts.sources else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
