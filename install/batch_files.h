// The start-up batch files AUTOEXEC.BAT and MOUSE.BAT.
#pragma once

#include "install/state.h"

namespace install {

// Write the batch files on the destination with their console lines;
// exitCompleted, or exitFailed after the rollback.
ExitStatus writeAutoexec(InstallState& state);
ExitStatus writeMouseBat(InstallState& state);

}  // namespace install
