#pragma once
#include <string>

#include "launcher/app/LauncherFolder.h"

// The folder of the running launcher executable (see LauncherFolder.h).
std::wstring GetLauncherFolder();
