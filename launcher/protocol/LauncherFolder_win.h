#pragma once
#include <string>

#include "launcher/protocol/LauncherFolder.h"

// The folder of the running launcher executable (see LauncherFolder.h).
std::wstring GetLauncherFolder();
