#pragma once
// The launcher folder: the folder of the launcher's own executable. Every file beside the
// launcher is addressed through it, never through the process's current directory.
#include <string>

// The path without its last component and the separators ('\' or '/') in front of it;
// empty when the path has no separator.
std::wstring FolderOfPath(const std::wstring& path);
