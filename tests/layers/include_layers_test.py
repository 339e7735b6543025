#!/usr/bin/env python3
"""include_layers on a small tree that breaks each rule once: a menucomp
source/ header that includes language/, a header and the .cpp of another
module that include each other, and a circle of three headers. The tree's
tests/ folder holds a circle too, which is not looked at; the image layout
and a header that only exists in a build are passed over."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_layers  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")

EXPECTED = [
    "layer: menucomp/source/reader.h (source) includes menucomp/language/labels.h (language)",
    "circle: contract/a.h includes contract/b.h; contract/b.h includes contract/c.h; contract/c.h includes contract/a.h",
    "circle: pcsim/machine.h includes pcsim/uart.h; pcsim/uart.cpp includes pcsim/machine.h",
]

found = include_layers.check(FIXTURE)
if sorted(found) != sorted(EXPECTED):
    print("expected:\n  " + "\n  ".join(EXPECTED) + "\nfound:\n  " + "\n  ".join(found))
    sys.exit(1)
# The program itself fails on such a tree.
if include_layers.main(["include_layers.py", FIXTURE]) != 1:
    print("include_layers.py exits 0 on a tree with circles")
    sys.exit(1)
print("include_layers reports every fault of the fixture")
