#!/usr/bin/env python3
"""Compiles every ```pud example of the given Markdown files with the real menucomp.

A block fenced as ```pud must compile with no error (exit status 0). A block
fenced as ```pud fails must draw errors (exit status 1), and the ```text
block that follows it shows the compiler's output: each of its lines must
appear, in that order and consecutively, in what menucomp prints (tabs
expanded on both sides). Each example is compiled in a directory of its own.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def fenced_blocks(path):
    """(info, first line number, text) of every fenced block, in order."""
    blocks = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            info = line[3:].strip()
            start = i + 1
            j = start
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if j == len(lines):
                raise SystemExit(f"{path}:{i + 1}: code block never closed")
            blocks.append((info, start + 1, "\n".join(lines[start:j]) + "\n"))
            i = j + 1
        else:
            i += 1
    return blocks


def contains_lines(output, expected):
    out = [l.expandtabs(8).rstrip() for l in output.split("\n")]
    want = [l.expandtabs(8).rstrip() for l in expected.rstrip("\n").split("\n")]
    for start in range(len(out) - len(want) + 1):
        if out[start:start + len(want)] == want:
            return True
    return False


def compile_example(menucomp, text, work):
    # A code page 437 source: the examples keep to ASCII.
    with open(os.path.join(work, "EXAMPLE.PUD"), "wb") as f:
        f.write(text.encode("ascii"))
    run = subprocess.run([menucomp, "EXAMPLE"], cwd=work, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode("latin-1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--menucomp", required=True)
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    args.menucomp = os.path.abspath(args.menucomp)

    failures = []
    count = 0
    for document in args.documents:
        blocks = fenced_blocks(document)
        for index, (info, line, text) in enumerate(blocks):
            words = info.split()
            if not words or words[0] != "pud":
                continue
            count += 1
            where = f"{document}:{line}"
            fails = words[1:] == ["fails"]
            if words[1:] and not fails:
                failures.append(f"{where}: unknown fence '{info}' (pud or pud fails)")
                continue
            with tempfile.TemporaryDirectory() as work:
                status, output = compile_example(args.menucomp, text, work)
            if not fails:
                if status != 0:
                    failures.append(f"{where}: does not compile (status {status}):\n{output}")
                continue
            if status != 1:
                failures.append(f"{where}: meant to fail, but menucomp gave status {status}:\n{output}")
                continue
            following = blocks[index + 1] if index + 1 < len(blocks) else None
            if following is None or following[0] != "text":
                failures.append(f"{where}: a failing example needs the ```text block of its output after it")
                continue
            if not contains_lines(output, following[2]):
                failures.append(f"{where}: the output shown at line {following[1]} is not what menucomp prints:\n"
                                f"--- shown\n{following[2]}--- printed\n{output}")
    for failure in failures:
        print(failure, file=sys.stderr)
    if count == 0:
        print("no ```pud examples found", file=sys.stderr)
        return 1
    print(f"{count} examples checked, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
