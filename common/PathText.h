#pragma once
// Splitting paths as text. Both "\" and "/" separate elements in every build: the paths
// come from Windows, from patches and from the command line alike.
#include <string>

// The path without its last element and the separators in front of it; empty when the
// path has no separator.
std::wstring FolderOfPath(const std::wstring& path);
// The last element: everything after the last separator (the whole path when it has none).
std::wstring FileNameOfPath(const std::wstring& path);
// The last element's extension with its dot (".cab"), or empty when that element has no dot
// after its first character.
std::wstring ExtensionOfPath(const std::wstring& path);
