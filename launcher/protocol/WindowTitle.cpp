/*
 * Turns a client version into the window title, using the launcher's own name for versions below
 * 1.
 */
#include "launcher/protocol/WindowTitle.h"

#include "launcher/protocol/LauncherNames.h"

namespace {
const wchar_t kVersionTitlePrefix[] = L"RYN Client Ver. ";
}  // namespace

std::wstring BuildWindowTitle(int32_t version) {
    if (version < 1) return kLauncherName;
    return kVersionTitlePrefix + std::to_wstring(version);
}
