// Advice for a key name that is not in the key-name table: the name the
// writer most likely meant, and why a key that the PC keyboard cannot send
// has no name. The compiler adds it as notes to "Invalid keyname"; it knows
// nothing of a compilation, so an editor's helper can ask it too.
#pragma once

#include <string>
#include <string_view>

namespace menucomp {

struct KeyNameAdvice {
    std::string suggestion;  // what to write instead, as in the source ("[a-f4]", "' '", "A"); empty when none
    std::string reason;      // why the PC keyboard sends no code for the key meant; empty when it does
};

// Advice for `written`, the text between [ and ] as the writer put it (any
// case, blanks around it allowed). Understands the names that other programs
// and the keys' own labels use (alt-, ctrl-, shift-, ^, "return", "escape",
// "page down", "F12" ...) and slips of one or two letters in a table name.
// Both fields are empty when nothing close is known.
KeyNameAdvice adviseKeyName(std::string_view written);

}  // namespace menucomp
