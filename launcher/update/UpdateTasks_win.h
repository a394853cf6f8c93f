#pragma once
// Bodies of the two update-side background tasks; the window starts each on a detached
// thread after setting LauncherBusy, and each clears LauncherBusy on every way out.
void RunVersionCheck();
void RunUpdateWorker();

// Shows the client as current, once the version check or an update has found it so:
// "Version Check OK", both bars full, and the action button starts the game.
void ShowClientCurrent();
