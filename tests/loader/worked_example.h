// worked_example.h - the menu image of the smallest complete menu source:
//
//   B: button(menu(M))
//   M: menu(title('Go') item('Run' keys(r)))
//   mouse(left(B))
//
// with default settings and no comment statement. Built here row by row from
// the image format, independently of menucomp, so the loader tests and the
// DOSBox fixture do not depend on the compiler.
#pragma once

#include <vector>

// The 155-byte image; its memory requirement (header word at 40) is 275.
std::vector<unsigned char> workedExampleImage();
