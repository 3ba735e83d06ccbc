#!/usr/bin/env python3
"""The header check's record on a small source tree: a check it records as
passed is skipped without running the preprocessor while nothing it could
reach changed, and checked again when a header it reaches changes (also
through an include named by a macro) or a new header takes the place of one
it found in a later search folder.

    check-headers-record-test.py COMPILER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "check-headers.py")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    compiler = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        # The script finds the source tree above its own folder.
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "check-headers.py"))
        write(os.path.join(root, "lib", "a.h"), '#pragma once\n#include "b.h"\ninline Bee make() { return {}; }\n')
        write(os.path.join(root, "lib", "b.h"), "#pragma once\nstruct Bee {};\n")
        write(os.path.join(root, "lib", "a.cpp"), '#include "a.h"\n')
        write(os.path.join(root, "lib", "m.h"),
              '#pragma once\n#define M_HEADER "b.h"\n#include M_HEADER\ninline Bee made() { return {}; }\n')
        write(os.path.join(root, "inc2", "d.h"), "#pragma once\nstruct Dee {};\n")
        write(os.path.join(root, "other", "c.h"), "#pragma once\n#include <d.h>\ninline Dee dee() { return {}; }\n")
        write(os.path.join(root, "other", "c.cpp"), '#include "c.h"\n')
        os.makedirs(os.path.join(root, "inc1"))
        # Every compiler run is logged, so a run that preprocessed shows.
        log = os.path.join(root, "compiler.log")
        wrapper = os.path.join(root, "cxx")
        write(wrapper, f'#!/bin/sh\necho "$*" >> {log}\nexec {compiler} "$@"\n')
        os.chmod(wrapper, 0o755)
        build = os.path.join(root, "build")
        os.makedirs(build)
        entries = [{"directory": build, "file": os.path.join(root, src),
                    "arguments": [wrapper, "-I" + os.path.join(root, "inc1"), "-I" + os.path.join(root, "inc2"),
                                  "-std=c++17", "-c", os.path.join(root, src), "-o", src + ".o"]}
                   for src in ("lib/a.cpp", "other/c.cpp")]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)
        record = os.path.join(root, "record.txt")

        def check():
            if os.path.exists(log):
                os.remove(log)
            # As in CI's fresh build, no stamp of an earlier check is left.
            shutil.rmtree(os.path.join(build, "header-check"), ignore_errors=True)
            run = subprocess.run([sys.executable, os.path.join(root, "scripts", "check-headers.py"), build,
                                  "-j", "2", "--record", record], capture_output=True, text=True)
            with open(log) as f:
                preprocessed = sorted(os.path.relpath(line.split(" -include ")[1].split()[0], root)
                                      for line in f if " -E -P " in line)
            return run.returncode, run.stdout + run.stderr, preprocessed

        def expect(what, got, wanted):
            if got != wanted:
                failures.append(f"{what}: {got!r}, expected {wanted!r}")

        status, out, _ = check()
        expect("first run", status, 0)
        with open(record) as f:
            lines = [line.split() for line in f if not line.startswith("#")]
        expect("record lines", sorted(len(line) for line in lines), [3, 3, 3, 3, 3])
        # The header whose include a macro names has no second key.
        expect("second keys", sorted(line[2] for line in lines if line[1] == "-"), ["lib/m.h"])
        status, out, preprocessed = check()
        expect("unchanged run", status, 0)
        expect("unchanged run preprocessed", preprocessed, ["lib/m.h"])
        expect("unchanged run skipped all", "(5 of these checks unchanged" in out, True)

        # A header a check reaches through another loses what it declared.
        write(os.path.join(root, "lib", "b.h"), "#pragma once\nstruct Bea {};\n")
        status, out, _ = check()
        expect("changed include", status, 1)
        expect("changed include through a macro", "lib/m.h" in out, True)
        write(os.path.join(root, "lib", "b.h"), "#pragma once\nstruct Bee {};\n")
        status, out, _ = check()
        expect("restored include", status, 0)

        # A new header in an earlier search folder hides the one found before.
        write(os.path.join(root, "inc1", "d.h"), "#pragma once\nstruct Other {};\n")
        status, out, _ = check()
        expect("shadowing header", status, 1)
        expect("shadowing header named", "other/c.h" in out, True)

    for f in failures:
        print("check-headers record:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
