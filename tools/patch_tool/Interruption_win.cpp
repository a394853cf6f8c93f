#include "tools/patch_tool/Interruption.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> received{false};

// Runs on a thread of its own; the command sees the flag and returns normally.
BOOL WINAPI Record(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    received = true;
    return TRUE;
}

}  // namespace

InterruptionGuard::InterruptionGuard() { SetConsoleCtrlHandler(Record, TRUE); }

InterruptionGuard::~InterruptionGuard() { SetConsoleCtrlHandler(Record, FALSE); }

bool Interrupted() { return received; }

int InterruptedExitCode() { return static_cast<int>(STATUS_CONTROL_C_EXIT); }
