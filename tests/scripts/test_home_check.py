#!/usr/bin/env python3
"""The test suite leaves the user's folders alone.

Every test CTest knows runs with HOME and the XDG folders (config, state,
data, cache, runtime) inside the build tree, as the test functions set them
(tests/support/TarvexTest.cmake). Then the tests matching REGEX, chosen for
the faults they make the programs log, run as CTest runs them, from an
environment whose HOME is an empty folder and without XDG variables: the
folder must stay empty.

Usage: test_home_check.py CTEST BUILD_DIR REGEX
"""
import json
import os
import re
import shutil
import subprocess
import sys

FOLDERS = ["HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"]


def environment(test):
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            return dict(item.split("=", 1) for item in prop["value"])
    return {}


def working_directory(test, build):
    for prop in test.get("properties", []):
        if prop["name"] == "WORKING_DIRECTORY":
            return prop["value"]
    return build


def main():
    ctest, build, regex = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
    shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    tests = json.loads(shown.stdout)["tests"]
    failures = []
    # A test program not built yet stands in as <program>_NOT_BUILT, which runs nothing.
    tests = [t for t in tests if not t["name"].endswith("_NOT_BUILT")]
    for test in tests:
        env = environment(test)
        for name in FOLDERS:
            value = env.get(name, "")
            if not os.path.realpath(value or "/").startswith(build + os.sep):
                failures.append(f"{test['name']}: {name} is not set into the build tree ({value or 'unset'})")
    chosen = [t for t in tests if re.search(regex, t["name"])]
    if not chosen:
        failures.append(f"no test matches {regex}")

    home = os.path.join(build, "test-home-check")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    base = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    base["HOME"] = home
    for test in chosen:
        env = dict(base)
        env.update(environment(test))
        p = subprocess.run(test["command"], cwd=working_directory(test, build), env=env, capture_output=True,
                           text=True, timeout=300)
        if p.returncode != 0:
            failures.append(f"{test['name']} failed (exit {p.returncode}): {p.stdout[-600:]}{p.stderr[-600:]}")
    left = sorted(os.path.relpath(os.path.join(d, f), home) for d, dirs, files in os.walk(home) for f in dirs + files)
    if left:
        failures.append("the tests wrote into the empty HOME: " + ", ".join(left[:10]))
    for f in failures[:40]:
        print(f)
    print(f"{len(tests)} tests checked, {len(chosen)} run with an empty HOME, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
