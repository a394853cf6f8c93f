#pragma once
// The launcher folder: the folder of the launcher's own executable. Every file beside the
// launcher is addressed through it, never through the process's current directory.
#include <string>

// The full path of the running launcher executable, as it was started (a rename of the
// running file while it runs does not change it); empty when the system cannot tell.
std::wstring GetLauncherPath();

std::wstring GetLauncherFolder();
