#pragma once
// The game start: started on the window thread when "GAME START" is pressed; its task
// posts one WM_GAME_START_COMPLETE whose long parameter owns a heap GameStartResult.
#include <windows.h>

#include <memory>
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

// On the window thread, for a WM_GAME_START_COMPLETE: the record when it is the one that the
// running game start posted, else null. Any program on the desktop can post this message
// number, so a message without that record is not acted on, and its parameter never freed.
std::unique_ptr<GameStartResult> TakeGameStartResult(LPARAM lParam);

// The task's work for the launcher's own folder (see GameTask_win.h); on the task thread.
bool RunGameStart(std::wstring& error, UniqueKernelHandle& process);
