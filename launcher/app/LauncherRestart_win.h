#pragma once
// The hand-over from a launcher that has just installed a new build of itself to that build,
// and the way back when the new build cannot start.
//
// The old launcher closes its window and gives up its single-instance lock, starts the new
// file with --restarted-from=<its process id>, and waits (bounded) until a visible launcher
// window belongs to the new process: a sign no other program can give for it. When the new
// process ends first or the wait runs out, the old launcher ends it, moves the kept
// "<name>.old" back under the launcher's name and starts that with --restored, which shows
// the player what happened. The new launcher removes "<name>.old" once the old process has
// ended.
#include <windows.h>

#include "common/Handles_win.h"
#include "launcher/app/LauncherArguments.h"

// The arguments on this process's command line.
LauncherArguments ReadLauncherArguments();

// After the message loop has ended and the single-instance lock is gone: starts the updated
// launcher and waits for its window, or puts the previous launcher back. The exit code.
int HandOverToUpdatedLauncher();

// The launcher that started this one, opened before it can end, so that its process id cannot
// be reused meanwhile; null for a player's start.
UniqueKernelHandle OpenPreviousLauncherProcess(const LauncherArguments& arguments);

// Once the window is up: removes a leftover "<name>.old" beside the launcher, after the
// previous launcher's process (when there is one) has ended, on a thread of its own. A file
// that cannot be removed stays for the next start; nothing is shown.
void RemovePreviousLauncherLater(UniqueKernelHandle previousProcess);
