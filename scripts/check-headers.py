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
--record FILE skips what has passed before unchanged. Each check's key is a
hash of the compiler's version, its options (with the source and build
folders' paths taken out) and its preprocessed text, which holds every
header it reaches, the system's included; computing the keys costs about a
sixth of compiling every check. A check whose key FILE lists is not compiled
again; after a run in which every check passed, FILE lists the keys of all of
them. Beside each key FILE keeps a second one that needs no compiler run: the
compiler's version, the options, its search folders and the text of every
file the check could reach, found by following each #include and
__has_include of the files it reaches as the compiler's search would,
whatever #if surrounds it (names found nowhere count as missing). Where that
second key is unchanged, so is the preprocessed text, and the check costs no
preprocessing either. An include named by a macro cannot be followed so: a
check that reaches one in the source or build tree has no second key, and a
system header reached only through one is taken to change with the other
headers of its package.
"""
import argparse
import concurrent.futures
import hashlib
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


def read_record(path):
    """The keys a record lists, by the checked file's path: (key, quick key),
    the quick key None where the line has none."""
    keys = {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                parts = line.split()
                if len(parts) == 2:
                    keys[parts[1]] = (parts[0], None)
                elif len(parts) == 3:
                    keys[parts[2]] = (parts[0], None if parts[1] == "-" else parts[1])
    except OSError:
        pass
    return keys


def write_record(path, keys):
    text = ("# Headers and sources scripts/check-headers.py found to compile on their own:\n"
            "# the hash of the compiler, options and preprocessed text of each, the hash of\n"
            "# the compiler, options, search folders and every file it could reach, then its\n"
            "# path. A check whose first or second key is unchanged is not compiled again.\n"
            "# scripts/test.sh rewrites this file after a header check that passed.\n")
    text += "".join(f"{keys[name][0]} {keys[name][1]} {name}\n" for name in sorted(keys))
    try:
        with open(path, errors="replace") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


class Keys:
    """The key of a check: its compiler's version, its options and its
    preprocessed text, each hashed (None when it does not preprocess, so
    that the check runs and shows why)."""

    def __init__(self, here, build, empty):
        self.places = sorted({build, here}, key=len, reverse=True)
        # The source and build folders, as the prefix of the files in them.
        self.tree = tuple(place.rstrip(os.sep) + os.sep for place in self.places)
        self.empty = empty
        self.versions = {}

    def version(self, compiler):
        if compiler not in self.versions:
            try:
                self.versions[compiler] = subprocess.run([compiler, "--version"], capture_output=True,
                                                         text=True).stdout.split("\n")[0]
            except OSError:
                self.versions[compiler] = None
        return self.versions[compiler]

    def placeless(self, text):
        """The text with the source and build folders' paths taken out (they
        differ between clones; options and macros may name them)."""
        for i, place in enumerate(self.places):
            text = text.replace(place.encode(), f"<{i}>".encode())
        return text

    def key(self, kind, name, path, rec):
        version = self.version(rec["args"][0])
        if version is None:
            return None
        unit = ["-include", path, "-x", rec["lang"], self.empty] if kind == "header" else ["-x", rec["lang"], path]
        run = subprocess.run(rec["args"] + ["-E", "-P"] + unit, cwd=rec["dir"], capture_output=True)
        if run.returncode != 0:
            return None
        h = hashlib.sha256()
        for part in (version.encode(), self.placeless("\0".join(rec["args"]).encode()), kind.encode(),
                     name.encode()):
            h.update(part + b"\0")
        h.update(hashlib.sha256(self.placeless(run.stdout)).digest())
        return h.hexdigest()


# An include named by a macro (#include SOME_HEADER), which only the
# preprocessor can follow.
COMPUTED = re.compile(rb'^[ \t]*#[ \t]*(?:include_next|include|import)[ \t]+[A-Za-z_]', re.M)
# An include of any kind, or a test for one, whatever #if surrounds it.
REACH = re.compile(rb'^[ \t]*#[ \t]*(include_next|include|import)[ \t]*([<"])([^">\n]+)[">]'
                   rb'|__has_include(_next)?[ \t]*\([ \t]*([<"])([^">\n]+)[">]', re.M)


class QuickKeys:
    """The key of a check that needs no preprocessing: its compiler's version,
    its options, the compiler's search folders for them and the text of every
    file the check could reach. Following every include whatever #if
    surrounds it reaches more than the compiler does, so an unchanged key
    means unchanged preprocessed text; an include named by a macro in the
    source or build tree leaves the check without this key."""

    def __init__(self, keys):
        self.keys = keys
        self.searches = {}
        self.lists = {}
        self.computed = set()
        self.found = {}
        self.files = {}
        self.listed = {}
        self.digests = {}

    def search(self, rec):
        """The folders the compiler searches for quoted and for angled
        names under the command's options (None when it cannot say)."""
        key = (tuple(rec["args"]), rec["lang"], rec["dir"])
        if key not in self.searches:
            run = subprocess.run(rec["args"] + ["-E", "-v", "-x", rec["lang"], os.devnull], cwd=rec["dir"],
                                 capture_output=True, text=True, errors="replace")
            quoted, angled, part = [], [], None
            for line in run.stderr.splitlines():
                if line.startswith('#include "..." search starts here'):
                    part = quoted
                elif line.startswith("#include <...> search starts here"):
                    part = angled
                elif line.startswith("End of search list"):
                    break
                elif part is not None and line.startswith(" "):
                    folder = line.strip()
                    if folder.endswith(" (framework directory)"):
                        continue
                    part.append(os.path.normpath(os.path.join(rec["dir"], folder)))
            ok = run.returncode == 0 and part is not None
            self.searches[key] = (tuple(quoted), tuple(angled)) if ok else None
        return self.searches[key]

    def includes(self, path):
        if path not in self.lists:
            try:
                with open(path, "rb") as f:
                    text = f.read()
            except OSError:
                text = b""
            if COMPUTED.search(text):
                self.computed.add(path)
            names = []
            for m in REACH.finditer(text):
                if m.group(2):
                    names.append((m.group(1) == b"include_next", m.group(2) == b'"', m.group(3).decode(errors="replace")))
                else:
                    names.append((m.group(4) is not None, m.group(5) == '"'.encode(),
                                  m.group(6).decode(errors="replace")))
            self.lists[path] = names
        return self.lists[path]

    def file(self, folder, name):
        """The real path of the file name names in folder, or None."""
        key = (folder, name)
        found = self.files.get(key, False)
        if found is False:
            sub, base = os.path.split(os.path.join(folder, name))
            if sub not in self.listed:
                try:
                    self.listed[sub] = set(os.listdir(sub))
                except OSError:
                    self.listed[sub] = set()
            p = os.path.join(sub, base)
            found = os.path.realpath(p) if base in self.listed[sub] and os.path.isfile(p) else None
            self.files[key] = found
        return found

    def resolve(self, folders, name):
        """Every file name names in folders, first the compiler's choice."""
        key = (folders, name)
        hits = self.found.get(key)
        if hits is None:
            hits = []
            for d in folders:
                p = self.file(d, name)
                if p is not None and p not in hits:
                    hits.append(p)
            self.found[key] = hits
        return hits

    def digest(self, path):
        if path not in self.digests:
            try:
                with open(path, "rb") as f:
                    # Files the build writes may name its folders.
                    self.digests[path] = hashlib.sha256(self.keys.placeless(f.read())).digest()
            except OSError:
                self.digests[path] = b"unreadable"
        return self.digests[path]

    def key(self, kind, name, path, rec):
        search = self.search(rec)
        version = self.keys.version(rec["args"][0])
        if search is None or version is None:
            return None
        quoted, angled = search
        roots = [os.path.realpath(path)]
        args = rec["args"]
        for i, a in enumerate(args[:-1]):
            if a == "-include":
                roots.append(os.path.realpath(os.path.join(rec["dir"], args[i + 1])))
        seen = set(roots)
        missing = set()
        todo = list(roots)
        while todo:
            current = todo.pop()
            here = os.path.dirname(current)
            for following, is_quoted, included in self.includes(current):
                folders = ((here,) + quoted + angled) if is_quoted else angled
                hits = self.resolve(folders, included)
                if not hits:
                    missing.add(("q" if is_quoted else "a") + included)
                # The first is the compiler's choice; a search that goes on
                # past the current file's folder may take any other.
                for hit in (hits if following else hits[:1]):
                    if hit not in seen:
                        seen.add(hit)
                        todo.append(hit)
        if any(f in self.computed and f.startswith(self.keys.tree) for f in seen):
            return None
        h = hashlib.sha256()
        for part in (version.encode(), self.keys.placeless("\0".join(args).encode()), kind.encode(), name.encode(),
                     self.keys.placeless("\0".join(quoted + ("<>",) + angled).encode())):
            h.update(part + b"\0")
        for f in sorted(seen):
            h.update(self.keys.placeless(f.encode()) + b"\0" + self.digest(f))
        for m in sorted(missing):
            h.update(b"missing\0" + m.encode() + b"\0")
        return h.hexdigest()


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
    parser.add_argument("--record", metavar="FILE",
                        help="skip the checks FILE lists as passed with the same compiler, options and "
                             "preprocessed text; rewrite it when every check passes")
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
    checks = ([("header", h, rec) for h, rec in chosen]
              + [("source", source, rec) for source, rec in sorted(alone.items())])
    keys = {}         # name -> (key, quick key) of each check
    unchanged_names = set()
    if opts.record:
        recorded = read_record(opts.record)
        keyer = Keys(here, build, empty)
        quick = QuickKeys(keyer)
        for compiler in {rec["args"][0] for _, _, rec in checks}:
            keyer.version(compiler)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.j)) as pool:
            # The compiler's search folders, one run for each set of options.
            list(pool.map(quick.search, list({(tuple(c[2]["args"]), c[2]["lang"], c[2]["dir"]): c[2]
                                              for c in checks}.values())))
            quick_keys = {os.path.relpath(path, here): quick.key(kind, os.path.relpath(path, here), path, rec)
                          for kind, path, rec in checks}
            # Where the quick key changed, the preprocessed text decides.
            slow = []
            for kind, path, rec in checks:
                name = os.path.relpath(path, here)
                old = recorded.get(name)
                if quick_keys[name] is not None and old is not None and old[1] == quick_keys[name]:
                    keys[name] = (old[0], quick_keys[name])
                    unchanged_names.add(name)
                else:
                    slow.append((kind, path, rec))
            found = pool.map(lambda c: keyer.key(c[0], os.path.relpath(c[1], here), c[1], c[2]), slow)
            for (kind, path, rec), key in zip(slow, found):
                name = os.path.relpath(path, here)
                if key is not None:
                    keys[name] = (key, quick_keys[name] or "-")
                    old = recorded.get(name)
                    if old is not None and old[0] == key:
                        unchanged_names.add(name)
    stamps = []
    unchanged = 0
    for kind, path, rec in checks:
        name = os.path.relpath(path, here)
        if name in unchanged_names:
            unchanged += 1
            continue
        # Absolute: the rule runs in the command's own folder.
        stamp = ninja_path(os.path.join(out, name.replace(os.sep, "__") + ".ok"))
        stamps.append(stamp)
        lines += [f"build {stamp}: {'check' if kind == 'header' else 'source'} {ninja_path(path)}",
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
    if opts.record:
        write_record(opts.record, keys)
    print(f"check-headers: {len(chosen)} headers compile on their own"
          + (f", {len(alone)} sources of {', '.join(opts.sources)} compile" if opts.sources else "")
          + (f" ({unchanged} of these checks unchanged since they passed, as {opts.record} records,"
             " and not compiled again)" if opts.record else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
