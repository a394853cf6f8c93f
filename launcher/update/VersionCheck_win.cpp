#include <exception>
#include <limits>
#include <string>

#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/protocol/WindowTitle.h"
#include "launcher/update/ClientVersion.h"
#include "launcher/update/HttpDownload_win.h"
#include "launcher/update/PatchServer.h"
#include "launcher/update/UpdateTasks_win.h"
#include "launcher/update/UpdateWorker_win.h"

namespace {

// Whether the patch server offers a next version: its list downloads and names a file.
// Every failure, whatever its reason, means no update.
bool IsUpdateAvailable(int32_t version) {
    // The highest version has no successor.
    if (version == std::numeric_limits<int32_t>::max()) return false;
    try {
        std::string bytes;
        std::wstring ignored;
        if (!DownloadToMemory(BuildPatchUrl(version + 1, kDownloadListFileName), bytes, ignored,
                              kMaxDownloadListSize, &PatchServerSession())) {
            return false;
        }
        return !ParseDownloadList(bytes).empty();
    } catch (const std::exception&) {
        // An endless or huge answer can exhaust memory; that is no update either.
        return false;
    }
}

void CheckVersion() {
    const int32_t version = ReadClientVersion(GetLauncherFolder());
    if (version <= 0) {
        SetControlText(StatusHolder(), L"Version check failed");
        SetControlText(DetailHolder(), L"Press Update");
        return;
    }
    SetControlText(StatusHolder(), L"Checking version");
    SetControlText(DetailHolder(), L"Please wait");
    SetMainWindowTitle(BuildWindowTitle(version));

    if (IsUpdateAvailable(version)) {
        ReadyToPlay = 0;
        SetControlText(StatusHolder(), L"Update available");
        SetControlText(DetailHolder(), L"Press Update");
        SetProgress(CheckProgressBar(), 0);
        SetProgress(DownloadProgressBar(), 0);
        InvalidatePanel();
    } else {
        ShowClientCurrent();
    }
}

}  // namespace

void ShowClientCurrent() {
    SetControlText(StatusHolder(), L"Version Check OK");
    SetControlText(DetailHolder(), L"Success");
    SetProgress(CheckProgressBar(), 100);
    SetProgress(DownloadProgressBar(), 100);
    ReadyToPlay = 1;
    InvalidatePanel();
}

void RunVersionCheck() {
    try {
        CheckVersion();
    } catch (...) {
        // Nothing of the check is shown as an error; the rows keep what they show.
    }
    LauncherBusy.exchange(0);
}
