// Which menus the mouse can ever open: a check of the host, beyond what DOS
// checked, reported on standard error only.
#pragma once

#include "menucomp/language/parse_state.h"

namespace menucomp {

// One warning on standard error (never counted) when the source has menus
// but no mouse statement, or has labelled menus that no mouse button, button
// definition or menu item leads to from the mouse statement. Nothing when
// every menu can open.
void warnUnreachableMenus(ParseState& c);

}  // namespace menucomp
