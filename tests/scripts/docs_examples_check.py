#!/usr/bin/env python3
"""Runs the command examples of the docs and compares their exit status.

An indented code block of a page is an example when the line before it is
`<!-- example: exit N -->`: the block runs as one shell script from a folder
that looks like the top of the source tree after `make run` (`build/bin`,
`resources`), every line but the last must succeed, and the last one must
end with status N. A block that starts with a program of the project and is
no example says so with `<!-- synopsis -->`, so a new example cannot go
unrun. Paths under /tmp/ are taken into the test's own folder, and
simulators an example starts in the background are stopped after it.

Usage: docs_examples_check.py SOURCE_DIR BIN_DIR WORK_DIR PAGE...
"""
import os
import re
import shutil
import subprocess
import sys

MARK = re.compile(r"^<!-- example: exit (\d+) -->$")
SYNOPSIS = "<!-- synopsis -->"
PROGRAM = re.compile(r"^(build/bin/)?tarvex(-cli|-sim)?\b")


def blocks(path):
    """(line number, mark, block lines) of every indented code block; the mark
    is the comment line above the block (a blank line may stand between)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and (i == 0 or lines[i - 1].strip() == "" or lines[i - 1].startswith("<!--")):
            above = i - 1
            while above >= 0 and lines[above].strip() == "":
                above -= 1
            mark = lines[above].strip() if above >= 0 and lines[above].startswith("<!--") else ""
            begin = i
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
                block.append(lines[i][4:])
                i += 1
            while block and block[-1].strip() == "":
                block.pop()
            found.append((begin + 1, mark, block))
        else:
            i += 1
    return found


def run(block, status, work, bin_dir):
    body = [line.replace("/tmp/", work + "/tmp/") for line in block]
    commands = [n for n, line in enumerate(body) if line.strip() and not line.lstrip().startswith("#")]
    # Everything before the last command must succeed; the last one's status is compared.
    body.insert(commands[-1], "set +e")
    script = "\n".join(["set -e", "trap 'kill $(jobs -p) 2>/dev/null || true' EXIT"] + body +
                       ["status=$?", "exit $status"]) + "\n"
    env = dict(os.environ)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    env["TARVEX_VISA"] = "builtin"
    env["QT_QPA_PLATFORM"] = "offscreen"
    p = subprocess.run(["bash", "-c", script], cwd=work, env=env, capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def main():
    source, bin_dir, work = sys.argv[1:4]
    pages = sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "build"))
    os.makedirs(os.path.join(work, "tmp"))
    os.symlink(bin_dir, os.path.join(work, "build", "bin"))
    os.symlink(os.path.join(source, "resources"), os.path.join(work, "resources"))
    failures = []
    examples = 0
    for page in pages:
        name = os.path.relpath(page, source)
        for line, mark, block in blocks(page):
            m = MARK.match(mark)
            if not m:
                if block and PROGRAM.match(block[0]) and mark != SYNOPSIS:
                    failures.append(f"{name}:{line}: a command block without <!-- example: exit N --> "
                                    f"or <!-- synopsis -->: {block[0]}")
                continue
            examples += 1
            expected = int(m.group(1))
            status, out, err = run(block, expected, work, bin_dir)
            if status != expected:
                failures.append(f"{name}:{line}: exit {status}, the page says {expected}\n"
                                f"  block: {' / '.join(block)}\n  stdout: {out[-800:]}\n  stderr: {err[-800:]}")
    for f in failures:
        print(f)
    print(f"{examples} examples run, {len(failures)} failed")
    return 1 if failures or examples == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
