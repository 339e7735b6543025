// Labels: how definitions name and refer to each other, and the end of error
// recovery that every statement begins with.
#pragma once

#include "menucomp/language/definitions.h"
#include "menucomp/language/parse_state.h"

namespace menucomp {

// Reads a label name and gives its entry, made at the name's first appearance;
// "Required label not found" and nullptr when no name stands here.
LabelEntry* findOrCreateLabel(ParseState& c);
// name ":" in front of a statement: the entry becomes the pending label.
void labelPrefix(ParseState& c);
// Binds the pending label to the cursor, button or menu record of `kind` being
// made (whose `label` the caller sets).
void defineLabel(ParseState& c, LabelKind kind);
// ( name ): a reference that demands `kind`; gives the entry or nullptr.
LabelEntry* referenceLabel(ParseState& c, LabelKind kind);
// End of source: every label must be defined and should be referred to.
void checkLabels(ParseState& c);
// A note to an "Unlabeled ... definition" warning: when a label stands in
// front of the statement on its line but the error recovery passed over it.
void noteSkippedLabelPrefix(ParseState& c);
// The first step of every statement and item: ends recovery and reports the
// lines skipped since the last error when there were more than one.
void endRecovery(ParseState& c);

}  // namespace menucomp
