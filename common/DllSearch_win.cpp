#include "common/DllSearch_win.h"

#include <delayimp.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> restricted{false};

// The delay-load helper asks this before it loads a delay-loaded DLL by name; the module
// returned is used instead. A system DLL thus never comes from the program's folder, even
// where the search path itself cannot be restricted.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    std::wstring name;
    for (const char* character = info->szDll; *character; ++character) {
        name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*character)));
    }
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(name.c_str()));
}

}  // namespace

bool RestrictDllSearchPath() {
    __pfnDliNotifyHook2 = LoadDelayedFromSystemFolder;
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return false;
    restricted = true;
    return true;
}

DWORD FullPathLoadFlags() {
    return restricted ? (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32) : LOAD_WITH_ALTERED_SEARCH_PATH;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\" + fileName;
    return LoadLibraryExW(path.c_str(), nullptr, FullPathLoadFlags());
}
