#pragma once
// Driving real Windows programs from tests: start them, find their windows, read titles
// and message boxes, click, read the registry, take screenshots and collect exit codes.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Handles_win.h"

namespace testkit {

// The folder of the running test program; the programs under test are built beside it.
std::wstring ProgramFolder();
std::wstring ProgramPath(const std::wstring& name);

struct ChildProcess {
    UniqueKernelHandle process;
    DWORD id = 0;
};

// Starts program with the quoted path and the arguments; the working directory is
// workingFolder when given. extraEnvironment adds NAME=VALUE entries.
bool StartProgram(const std::wstring& program, const std::wstring& arguments, ChildProcess& child,
                  const std::wstring& workingFolder = L"",
                  const std::vector<std::wstring>& extraEnvironment = {});

// Ends every process of the program (by file name) whose executable lies below folder (a
// path prefix): stand-in clients or launchers that a test left running.
void EndProgramsUnder(const std::wstring& folder, const wchar_t* program);

// Waits for the process to end; false on time-out.
bool WaitForExit(const ChildProcess& child, DWORD timeoutMilliseconds, DWORD& exitCode);
void Kill(ChildProcess& child);

// Top-level visible-or-not windows of a process with the class name (empty: any class).
std::vector<HWND> FindWindows(DWORD processId, const std::wstring& className);
// Waits until a top-level window of the class appears in the process; null on time-out.
HWND WaitForWindow(DWORD processId, const std::wstring& className, DWORD timeoutMilliseconds);
// Waits for a visible top-level window of the class that belongs to another process (the one
// a program handed over to); fills that process's id.
HWND WaitForWindowOfOtherProcess(DWORD otherThanProcessId, const std::wstring& className, DWORD timeoutMilliseconds,
                                 DWORD& processId);

std::wstring WindowText(HWND window);
// Waits until the window's title equals expected; returns the last title seen.
std::wstring WaitForTitle(HWND window, const std::wstring& expected, DWORD timeoutMilliseconds);

// Message boxes are dialogs of class "#32770"; their text is the Static child's text.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMilliseconds);
std::wstring MessageBoxText(HWND box);
// The box appears before its text is filled in: waits until the text is there (or the time
// is up) and returns it.
std::wstring WaitForMessageBoxText(HWND box, DWORD timeoutMilliseconds);
// Answers a message box with IDOK, IDYES, IDNO or IDCANCEL.
void AnswerMessageBox(HWND box, int command);

// Posts a move, press and release of the left button at client coordinates.
void ClickAt(HWND window, int x, int y);
void MoveMouseTo(HWND window, int x, int y);

// Client-area pixels as 0x00RRGGBB, row by row from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
bool CaptureClient(HWND window, Screenshot& shot);
bool WriteBitmapFile(const Screenshot& shot, const std::wstring& path);
bool ReadBitmapFile(const std::wstring& path, Screenshot& shot);

// HKEY_CURRENT_USER helpers for scratch keys.
bool ReadRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value);
bool WriteRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value);
bool WriteRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value);
void DeleteRegistryTree(HKEY root, const std::wstring& key);

// Copies a file, creating nothing else; true on success.
bool CopyFileTo(const std::wstring& from, const std::wstring& to);

// Adds the DER certificate in file to the local machine's trusted root authorities of this
// Wine prefix (or Windows installation), replacing an equal one. False with a message in
// error when it could not be read or added.
bool TrustRootCertificate(const std::wstring& file, std::wstring& error);

}  // namespace testkit
