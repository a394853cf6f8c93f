#include "launcher/update/UpdateTasks_win.h"

#include "launcher/app/WindowProtocol_win.h"

// Placeholders until the version check and the update worker land.
void RunVersionCheck() { LauncherBusy.exchange(0); }
void RunUpdateWorker() { LauncherBusy.exchange(0); }
