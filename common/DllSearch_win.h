#pragma once
// The DLL search path of the programs, which run from the game folder: a folder that the
// player, a patch or anything the player downloads can write. Programs call
// RestrictDllSearchPath first thing, so that a DLL a system component loads by name later
// comes from System32 only, never from the program's folder or the current directory.
#include <windows.h>

// Makes delay-loaded DLLs (cmake/RynDelayLoad.cmake) load from the system folder, and limits
// the default DLL search path to System32. False where the system lacks the latter call
// (Windows 7 without its loader update); the standard search path then stays, but the
// delay-loaded DLLs still come from the system folder.
bool RestrictDllSearchPath();

// LoadLibraryExW flags for a DLL given by its full path whose own dependencies are searched
// in its folder first: LOAD_WITH_ALTERED_SEARCH_PATH, or its counterpart once the search path
// is restricted (the two cannot be combined).
DWORD FullPathLoadFlags();

// Loads a system DLL by file name from the system folder only, whatever the search path; null
// when it cannot be loaded. For DLLs the programs take at run time rather than import.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
