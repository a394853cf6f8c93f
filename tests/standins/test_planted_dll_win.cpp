// A DLL named like a system DLL (winhttp.dll, bcrypt.dll, ...) as a local attacker would plant
// it in the game folder, for tests only (never shipped). It exports nothing; when it is loaded
// into a process it creates "<its own path>.loaded-<process id>" beside itself, so a test sees
// which process loaded it.
#include <windows.h>

#include <cwchar>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 32] = {};
        const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            swprintf(path + length, 32, L".loaded-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
            HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        }
    }
    return TRUE;
}
