// Random menu sources for the round-trip property: every statement and entry
// of the language, definitions of the three kinds interleaved in any order,
// repeated entries (whose replaced keystroke lists nothing refers to),
// unlabelled definitions, forward references, exit texts and expert mode
// changing between menus, comments with "$" and quotes, and keystrokes of
// every form. Each source is valid, so menucomp writes a program for it; the
// same seed always gives the same source.
#pragma once

#include <string>

std::string generateSource(unsigned seed);
