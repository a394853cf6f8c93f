#pragma once
// The launcher page in the upper part of the main window: a WebView2 browser on Windows 10
// and later, the legacy browser control before that. The panel shows one page; every later
// navigation and every new window is cancelled and opened in the user's default browser
// instead (web addresses only, at most one a second), and downloads are cancelled.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/Handles_win.h"
#include "launcher/web/WebView2Interfaces_win.h"

class LegacyBrowserHost;

// The page the panel shows: the launcher page of the game's web site.
extern const wchar_t kLauncherPageUrl[];

class WebPanel {
public:
    WebPanel();
    ~WebPanel();
    WebPanel(const WebPanel&) = delete;
    WebPanel& operator=(const WebPanel&) = delete;

    // Opens the page in bounds (client coordinates of parent). True when the panel is being
    // created: WebView2 goes on asynchronously through the window thread's message loop and
    // only logs its later failures. False when no browser can be hosted; the window then
    // goes on without the panel.
    bool Create(HWND parent, const RECT& bounds, const std::wstring& url);
    // Tears the browser down; may be called more than once.
    void Close();

    // The runtime's callbacks, on the window thread.
    void OnEnvironmentCompleted(HRESULT result, ICoreWebView2Environment* environment);
    void OnControllerCompleted(HRESULT result, ICoreWebView2Controller* controller);
    void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
    // A new window the page asked for (already marked handled): its address goes the way of a link.
    void OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);

private:
    HWND host_ = nullptr;
    RECT bounds_{};
    std::wstring pageUrl_;
    uint8_t firstNavigationPending_ = 0;
    // Callbacks hold only a weak reference: once it is gone, late ones do nothing.
    std::shared_ptr<bool> alive_;
    LegacyBrowserHost* legacyHost_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> webView_;
    ComPtr<ICoreWebView2_4> webView4_;  // null on runtimes without the download event
    EventRegistrationToken navigationToken_{0};
    EventRegistrationToken newWindowToken_{0};
    EventRegistrationToken downloadToken_{0};
};

// The diagnostic line "RYN Launcher: WebView2 failed at <step> (0x%08lX).\n" on the debugger output.
void WriteWebViewDiagnostic(const wchar_t* step, HRESULT result);
