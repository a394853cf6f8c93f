#pragma once
// Relative paths that arrive from the network (download list entries) and from patches
// (target archive paths). Both are Windows paths in every build: "\" and "/" separate
// elements, a drive such as "C:" or a share such as "\\server" is a root name.
#include <string>

// The path without its root name and without the separators in front of the rest;
// every other element, ".." included, is kept as written.
std::wstring RemovePathRoot(const std::wstring& path);

// True when an element of the path is "..".
bool HasParentElement(const std::wstring& path);

// A relative path that names an ordinary file or folder below the folder it is joined to.
// Refused: a ".." element; a ":" (an alternate data stream, or a drive in the middle); an
// element ending in a dot or a space, which Windows trims away (so "...\x" would climb);
// a device name such as "CON", "NUL", "COM1" or "LPT1", with or without an extension;
// control characters, an embedded NUL, and the characters Windows reserves ("<>"|?*").
// The empty path and the current-folder element "." are harmless and accepted.
bool IsSafeRelativePath(const std::wstring& relative);

// A download list entry that may be written below the game folder: its relative path is
// not empty and is a safe relative path.
bool IsSafeListEntry(const std::wstring& entry);

// The relative path with the platform's separator, ready for JoinPath.
std::wstring NativeRelativePath(const std::wstring& relative);

// The path without its last element and the separators in front of it; the root is kept.
std::wstring ParentPath(const std::wstring& path);

// The one element of an entry that names a file directly in the folder it is joined to
// (root, separators and "." elements aside): "ryn_launcher.exe" for ".\ryn_launcher.exe" or
// "/ryn_launcher.exe". Empty when the entry names something in a subfolder, or nothing.
std::wstring SoleElement(const std::wstring& entry);
