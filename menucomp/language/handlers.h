// The statement handlers that dispatchStatement runs once it has accepted a
// statement keyword. Each begins with endRecovery.
#pragma once

#include "menucomp/language/parse_state.h"

#include "menucomp/language/definitions.h"

namespace menucomp {

void cursorStatement(ParseState& c);
void buttonStatement(ParseState& c);
void mouseStatement(ParseState& c);
void menuStatement(ParseState& c);

// One action entry of a button or a menu item: keys keys-text, menu ( label ),
// cursor ( label ) or button ( label ), tried in that order; a repeated entry
// keeps the later value. Gives false, having read nothing, for anything else.
bool readActionEntry(ParseState& c, KeySequence*& keys, LabelEntry*& menu, LabelEntry*& cursor, LabelEntry*& button);

// A new text of exactly `width` characters: one line of a menu box, drawn with
// row `row` of the frame table (0 top, 1 item, 2 bottom) and the text, when
// given, centred with a space on each side. Takes over the given text.
char* buildMenuLine(ParseState& c, char* text, int width, int row);

}  // namespace menucomp
