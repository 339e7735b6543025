#!/usr/bin/env python3
"""Every message the compiler can report about a source is explained in the
language reference: the fixed parts of each message text (around its %s, %d
or %c) must all appear in docs/language.md."""
import re
import sys

REPORT = re.compile(r'(?:report(?:Late)?(?:Error|Warning)\(c, |nameDefinition\([^"]*|boxText\([^"]*)"((?:[^"\\]|\\.)*)"')


def main():
    document, sources = sys.argv[1], sys.argv[2:]
    with open(document, encoding="utf-8") as f:
        text = f.read().replace("\\`", "`")
    missing = []
    for source in sources:
        with open(source, encoding="utf-8") as f:
            code = f.read()
        for message in REPORT.findall(code):
            if message == "%s":
                continue
            for piece in re.split(r"%[-0-9]*[sdcuxX]", message):
                piece = piece.strip()
                if piece and piece not in text:
                    missing.append(f"{source}: \"{message}\" (\"{piece}\" is not in {document})")
    for line in missing:
        print(line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
