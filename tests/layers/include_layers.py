#!/usr/bin/env python3
"""Checks the #include "..." lines of the product's C and C++ files.

Two rules, both reported with the chain of files that breaks them:
- No circle: no module (a header and its .cpp, taken together) reaches itself
  through the modules it includes, so two files never include each other,
  directly or through others.
- menucomp's layers only look down: source/ (reading, scanning, diagnostics,
  the store) includes nothing of language/, image/ or the top of menucomp/;
  language/ may include source/; image/ may include language/ and source/;
  the top (front end, compilation record, main) may include all.

Every include is spelled from the top of the tree, so a spelled name is a
path under ROOT. Includes that name no file there (generated headers) are
passed over.

    include_layers.py ROOT      exit status 0 when both rules hold, else 1
"""
import os
import re
import sys

# The product's folders; the tests and the tools are not looked at.
PRODUCT_FOLDERS = ["contract", "text", "hostfile", "version", "loader", "driver", "menucomp", "menuview", "lsp",
                   "install", "pcsim"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")

# menucomp's layers, lowest first; a file may include its own layer and those below.
MENUCOMP_LAYERS = ["source", "language", "image", "top"]

# Known exceptions: none. An entry here is a file outside the layer rule
# ("menucomp/x/y.h") or a circle step left out of the check
# ("module -> module", a module being a path without its suffix), each with
# the reason it stays.
LAYER_EXCEPTIONS = set()
CIRCLE_EXCEPTIONS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def product_files(root):
    for folder in PRODUCT_FOLDERS:
        top = os.path.join(root, folder)
        for directory, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def includes_of(root, path):
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for line in source:
            match = INCLUDE.match(line)
            if match and os.path.isfile(os.path.join(root, match.group(1))):
                found.append(match.group(1))
    return found


def module_of(path):
    return os.path.splitext(path)[0]


def menucomp_layer(path):
    parts = path.split("/")
    if parts[0] != "menucomp":
        return None
    return parts[1] if len(parts) > 2 and parts[1] in MENUCOMP_LAYERS else "top"


def layer_problems(includes):
    problems = []
    for path in sorted(includes):
        layer = menucomp_layer(path)
        if layer is None:
            continue
        for target in includes[path]:
            target_layer = menucomp_layer(target)
            if target_layer is None or target in LAYER_EXCEPTIONS:
                continue
            if MENUCOMP_LAYERS.index(target_layer) > MENUCOMP_LAYERS.index(layer):
                problems.append("layer: %s (%s) includes %s (%s)" % (path, layer, target, target_layer))
    return problems


def strongly_connected(graph):
    """Tarjan's components of `graph` (node -> sorted successors), iteratively."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(graph[successor])))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def circle_through(graph, members):
    """A shortest circle from the first member back to it, inside `members`."""
    start = members[0]
    inside = set(members)
    previous = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for successor in graph[node]:
                if successor == start:
                    chain = [node]
                    while previous[chain[-1]] is not None:
                        chain.append(previous[chain[-1]])
                    return list(reversed(chain)) + [start]
                if successor in inside and successor not in previous:
                    previous[successor] = node
                    following.append(successor)
        frontier = following
    return [start]


def circle_problems(includes, spelled):
    graph = {}
    for path, targets in includes.items():
        graph.setdefault(module_of(path), set())
        for target in targets:
            step = (module_of(path), module_of(target))
            if step[0] != step[1] and "%s -> %s" % step not in CIRCLE_EXCEPTIONS:
                graph[step[0]].add(step[1])
                graph.setdefault(step[1], set())
    graph = {node: sorted(successors) for node, successors in graph.items()}
    problems = []
    for members in strongly_connected(graph):
        if len(members) < 2:
            continue
        chain = circle_through(graph, members)
        steps = list(zip(chain, chain[1:]))
        # Each step names the file whose #include makes it.
        problems.append("circle: " + "; ".join(spelled[step] for step in steps))
    return problems


def check(root):
    includes = {path: includes_of(root, path) for path in product_files(root)}
    # For each step of a circle between modules, one file that makes it.
    spelled = {}
    for path in sorted(includes):
        for target in includes[path]:
            spelled.setdefault((module_of(path), module_of(target)), "%s includes %s" % (path, target))
    return layer_problems(includes) + circle_problems(includes, spelled)


def main(arguments):
    if len(arguments) != 2:
        print("usage: include_layers.py ROOT", file=sys.stderr)
        return 2
    problems = check(arguments[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
