#include "launcher/protocol/WindowTitle.h"

namespace {
const wchar_t kLauncherTitle[] = L"RYN Launcher";
const wchar_t kVersionTitlePrefix[] = L"RYN Client Ver. ";
}  // namespace

std::wstring BuildWindowTitle(int32_t version) {
    if (version < 1) return kLauncherTitle;
    return kVersionTitlePrefix + std::to_wstring(version);
}
