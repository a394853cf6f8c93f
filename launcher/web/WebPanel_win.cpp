#include "launcher/web/WebPanel_win.h"

const wchar_t kLauncherPageUrl[] = L"https://www.varkon.example/launcher";

// No browser control is built into the launcher yet: creation always fails and the window
// carries on with its native panel.
bool WebPanel::Create(HWND, const RECT&, const std::wstring&) { return false; }

void WebPanel::Close() {
    if (host_) DestroyWindow(host_);
    host_ = nullptr;
}
