/*
 * Runs a game start in a given folder: checks ryn.exe and keeps it locked, loads the extension
 * library, prepares the client fonts, starts the client with that folder as its working directory,
 * then waits for the extension's handshake. Failures before the client starts return false with
 * error set and leave process alone. Once the client has started, any failure hands its handle to
 * process, including when the handshake throws.
 */
#include "launcher/game/GameTask_win.h"

#include <exception>
#include <utility>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "common/WindowsError_win.h"
#include "launcher/fonts/ClientFonts_win.h"
#include "launcher/game/ClientExecutable_win.h"
#include "launcher/game/ExtensionHandshake_win.h"
#include "launcher/protocol/LauncherNames.h"

bool RunGameStartInFolder(const std::wstring& launcherFolder, std::wstring& error, UniqueKernelHandle& process,
                          DWORD handshakeMilliseconds) {
    const std::wstring clientPath = JoinPath(launcherFolder, kClientExecutableName);
    // Declared before the extension so that the library is freed first and ryn.exe stays
    // locked until the very end.
    UniqueFileHandle executableLock;
    if (!VerifyClientExecutable(executableLock, clientPath, error)) return false;

    ExtensionModule extension;
    if (!LoadGameExtension(extension, launcherFolder, error)) return false;

    try {
        // Only std::exception from font preparation becomes a user message; anything else
        // propagates to the caller.
        if (!PrepareClientFonts(launcherFolder, error)) return false;
    } catch (const std::exception&) {
        error = L"Could not prepare client fonts. Check available disk space and file permissions.";
        return false;
    }

    std::wstring commandLine = L"\"" + clientPath + L"\" -fayncu";
    // CreateProcessW may write into its command-line buffer, so it gets a mutable, null-terminated
    // copy.
    std::vector<wchar_t> writableCommandLine(commandLine.begin(), commandLine.end());
    writableCommandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(clientPath.c_str(), writableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        launcherFolder.c_str(), &startup, &started)) {
        error = WithWindowsError(L"Could not start ryn.exe", GetLastError());
        return false;
    }
    UniqueKernelHandle client(started.hProcess);
    // Lets the client bring its own window to the foreground, which the launcher currently holds.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);

    bool confirmed = false;
    try {
        confirmed = RunExtensionHandshake(extension, client.get(), started.dwProcessId, error, handshakeMilliseconds);
    } catch (...) {
        // The handle is handed out before rethrowing, so the caller still learns of the running
        // client.
        process = std::move(client);
        throw;
    }
    if (!confirmed) {
        process = std::move(client);
        error += L"\n\nIf RYN is still open, close it before retrying.";
        return false;
    }
    return true;
}
