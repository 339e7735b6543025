// The start-up batch files AUTOEXEC.BAT and MOUSE.BAT.
#pragma once

#include "install/installer.h"

// Write the batch files on the destination with their console lines; 0, or
// exitFailed after the rollback.
int writeAutoexec(InstallState& state);
int writeMouseBat(InstallState& state);
