#pragma once
// The arguments one launcher passes to the next when it hands over after updating itself.
// A player's start has none; anything else on the command line is ignored.
//   --restarted-from=PID  started by the launcher with this process id, which has given up
//                         its window and its single-instance lock and ends soon
//   --restored            that launcher put itself back because the updated one could not
//                         start: the player is told so once the window is up
#include <cstdint>
#include <string>
#include <vector>

struct LauncherArguments {
    uint32_t restartedFrom = 0;  // 0: a player's start
    bool restored = false;
};

LauncherArguments ParseLauncherArguments(const std::vector<std::wstring>& arguments);

// The command-line arguments for the next launcher (without the program name).
std::wstring FormatLauncherArguments(const LauncherArguments& arguments);
