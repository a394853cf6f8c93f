#pragma once
#include <string>

#include "launcher/protocol/LauncherFolder.h"

// The full path of the running launcher executable, as it was started (a rename of the
// running file while it runs does not change it); empty when the system cannot tell.
std::wstring GetLauncherPath();

// The folder of the running launcher executable (see LauncherFolder.h).
std::wstring GetLauncherFolder();
