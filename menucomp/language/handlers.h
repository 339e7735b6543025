// The statement handlers that dispatchStatement runs once it has accepted a
// statement keyword. Each begins with endRecovery.
#pragma once

#include "source/compilation.h"

void cursorStatement(Compilation& c);
void buttonStatement(Compilation& c);
void mouseStatement(Compilation& c);
void menuStatement(Compilation& c);

// A new text of exactly `width` characters: one line of a menu box, drawn with
// row `row` of the frame table (0 top, 1 item, 2 bottom) and the text, when
// given, centred with a space on each side. Takes over the given text.
char* buildMenuLine(Compilation& c, char* text, int width, int row);
