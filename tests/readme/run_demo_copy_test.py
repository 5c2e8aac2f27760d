#!/usr/bin/env python3
"""run_demo_copy_test.py SOURCE_DIR BUILD_DIR: scripts/run-demo in a copy of the tree whose ./build
was made for the tree at another place (as after `cp -r` or `mv` of a built tree): it builds
afresh without a CMake error, the session shows "TAV ready" and ends with Ctrl-Q, and ./build
then belongs to the copy."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from pty_session import run_session


def main():
    source, build = (os.path.abspath(a) for a in sys.argv[1:3])
    tmp = tempfile.mkdtemp(prefix="run-demo-copy-")
    try:
        tree = os.path.join(tmp, "tree")
        os.makedirs(os.path.join(tree, "build"))
        subprocess.run("tar -C '%s' --exclude=./.git --exclude='./build*' --exclude='*.deb' "
                       "--exclude=__pycache__ -cf - . | tar -C '%s' -xf -" % (source, tree),
                       shell=True, check=True)
        shutil.copy(os.path.join(build, "CMakeCache.txt"), os.path.join(tree, "build"))
        env = dict(os.environ, HOME=tmp, TERM="xterm", CMAKE_BUILD_PARALLEL_LEVEL="4")
        env.pop("TAVTERM_COM1", None)
        status, text = run_session("scripts/run-demo", tree, env)
        with open(os.path.join(tree, "build", "CMakeCache.txt")) as f:
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(), re.M)
        failures = []
        if status != 0:
            failures.append("scripts/run-demo ended with status %d" % status)
        if "CMake Error" in text or "CMakeCache" in text:
            failures.append("scripts/run-demo showed CMake's complaint")
        if not home or os.path.realpath(home.group(1)) != os.path.realpath(tree):
            failures.append("./build was not made anew for the copy")
        for failure in failures:
            print("FAIL: " + failure)
        if failures:
            print(text[-3000:])
            return 1
        print("PASS: scripts/run-demo in a copied tree")
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
