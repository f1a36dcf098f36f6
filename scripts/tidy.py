#!/usr/bin/env python3
"""clang-tidy over every source file of src/ and tools/; any finding fails.

A file whose preprocessed text, compile flags, check configuration and
clang-tidy version were found clean before is not checked again: the stamps
live beside the compiler cache, so a repeated run costs only the
preprocessing.

usage: tidy.py BUILD_DIR [JOBS]

BUILD_DIR is a clang build (its compile_commands.json); clang-tidy reads its
precompiled headers, so the build must have made them.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def cache_dir():
    base = os.environ.get("CCACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "ccache")
    path = os.path.join(base, "velmo-tidy")
    os.makedirs(path, exist_ok=True)
    return path


def preprocess(entry):
    """The translation unit's text, precompiled header included, for the stamp."""
    args = shlex.split(entry["command"])
    out = []
    skip = False
    i = 0
    # A precompiled header stands in for the text of its header; the stamp
    # must see that text, so the header is included as a plain one.
    while i < len(args):
        if args[i:i + 2] == ["-Xclang", "-include-pch"]:
            i += 4
            continue
        if args[i:i + 2] == ["-Xclang", "-include"]:
            out += ["-include", args[i + 3]]
            i += 4
            continue
        out.append(args[i])
        i += 1
    args, out = out, []
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in ("-c",) or a.startswith("-MF") or a.startswith("-MT") or a in ("-MD",):
            if a in ("-MF", "-MT"):
                skip = True
            continue
        out.append(a)
    out += ["-E", "-P"]
    return subprocess.run(out, cwd=entry["directory"], capture_output=True, check=True).stdout


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    root = os.getcwd()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    mine = [e for e in entries
            if os.path.relpath(e["file"], root).split(os.sep)[0] in ("src", "tools")]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True,
                             text=True, check=True).stdout
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        config = f.read()
    stamps = cache_dir()

    def check(entry):
        key = hashlib.sha256()
        key.update(version.encode())
        key.update(config)
        key.update(entry["command"].replace(root, "").encode())
        key.update(preprocess(entry))
        stamp = os.path.join(stamps, key.hexdigest())
        if os.path.exists(stamp):
            return entry["file"], ""
        run = subprocess.run(
            ["clang-tidy", "-p", build, "--quiet", "--extra-arg=-Wno-unknown-warning-option",
             entry["file"]], capture_output=True, text=True)
        found = "\n".join(line for line in run.stdout.splitlines()
                          if "warning:" in line or "error:" in line)
        if run.returncode != 0 and not found:
            found = run.stdout + run.stderr
        if not found:
            open(stamp, "w").close()
        return entry["file"], found

    failed = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, found in pool.map(check, mine):
            if found:
                failed.add(path)
                print(found, flush=True)
    print(f"clang-tidy: {len(mine)} files, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
