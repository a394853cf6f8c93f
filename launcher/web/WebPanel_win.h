#pragma once
// The launcher page in the upper part of the main window.
#include <windows.h>

#include <string>

// The page the panel shows: the launcher page of the game's web site.
extern const wchar_t kLauncherPageUrl[];

class WebPanel {
public:
    WebPanel() = default;
    ~WebPanel() { Close(); }
    WebPanel(const WebPanel&) = delete;
    WebPanel& operator=(const WebPanel&) = delete;

    // Opens the page in bounds (client coordinates of parent). False when no browser control
    // can be hosted; the window then goes on without the panel.
    bool Create(HWND parent, const RECT& bounds, const std::wstring& url);
    // Tears the browser down; may be called more than once.
    void Close();

private:
    HWND host_ = nullptr;
};
