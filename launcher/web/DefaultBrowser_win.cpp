#include "launcher/web/DefaultBrowser_win.h"

#include <windows.h>

#include <shellapi.h>

#include "launcher/web/LinkPolicy.h"

namespace {

// Both panels run on the window thread, and one limit covers them both.
BrowserHandOffLimit handOffLimit;

}  // namespace

bool OpenInDefaultBrowser(const std::wstring& uri) {
    if (!IsWebAddress(uri) || !handOffLimit.MayHandOff(GetTickCount64())) return false;
    ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    handOffLimit.HandedOff(GetTickCount64());
    return true;
}
