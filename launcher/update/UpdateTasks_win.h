#pragma once
// Bodies of the two update-side background tasks; the window starts each on a detached
// thread after setting LauncherBusy, and each clears LauncherBusy on every way out.
void RunVersionCheck();
void RunUpdateWorker();
