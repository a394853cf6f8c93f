#pragma once
// The launcher folder: the folder of the launcher's own executable. Every file beside the
// launcher is addressed through it, never through the process's current directory.
#include <string>

std::wstring GetLauncherFolder();
