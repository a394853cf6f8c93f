#pragma once
// The game start: started on the window thread when "GAME START" is pressed; its task
// posts one WM_GAME_START_COMPLETE whose long parameter owns a heap GameStartResult.
#include <windows.h>

#include <string>

#include "common/Handles_win.h"

constexpr UINT WM_GAME_START_COMPLETE = WM_APP + 27;

struct GameStartResult {
    bool success = false;
    UniqueKernelHandle process;  // the started client, or none
    std::wstring error;
};

// On the window thread; no arguments, no result.
void BeginGameStart();

// The task's work for the launcher's own folder (see GameTask_win.h); on the task thread.
bool RunGameStart(std::wstring& error, UniqueKernelHandle& process);
