// A game extension "winmm.dll" from before the launcher hook existed: it loads but has no
// "RynExtensionLauncherHookV1" export. For tests only.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI timeGetTime() { return GetTickCount(); }
