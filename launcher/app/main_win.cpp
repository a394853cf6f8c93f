// The launcher program's entry point.
#include <windows.h>

#include <initializer_list>

#include "common/DllSearch_win.h"
#include "launcher/app/LauncherEntry_win.h"
#include "launcher/app/LauncherRestart_win.h"
#include "launcher/protocol/WindowProtocol_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    RestrictDllSearchPath();
    // The delay-loaded system DLLs (cmake/RynDelayLoad.cmake), loaded from the system folder
    // before anything asks for them by name: a system component that loads one of them by
    // name later (Wine's crypt32 loads bcrypt.dll through the program's folder) then finds
    // the copy already in the process.
    for (const wchar_t* name : {L"gdiplus.dll", L"winhttp.dll", L"bcrypt.dll"}) LoadSystemLibrary(name);
    const int code = RunLauncher(instance, show, ReadLauncherArguments());
    // Only now, with the window and the single-instance lock gone, can the new launcher start.
    return LauncherRestartRequested() ? HandOverToUpdatedLauncher() : code;
}
