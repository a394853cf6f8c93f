/*
 * Hosts the launcher page in WebView2, or in LegacyBrowserHost when IsWebView2Supported returns
 * false. Create makes a child host window and starts environment creation. The runtime then calls
 * OnEnvironmentCompleted, which requests a controller, and OnControllerCompleted, which applies
 * settings, registers the navigation, new-window and download handlers, and navigates once. Each
 * runtime callback is a PanelHandler holding only a weak copy of alive_, so once Close resets it,
 * late callbacks reach no panel. Every navigation except the first load of pageUrl_ is cancelled
 * and passed to OpenInDefaultBrowser.
 */
#include "launcher/web/WebPanel_win.h"

#include <cwchar>

#include "launcher/web/DefaultBrowser_win.h"
#include "launcher/web/LegacyBrowserHost_win.h"
#include "launcher/web/WebView2Loader_win.h"

#ifndef RYN_LAUNCHER_PAGE_URL
// Used only when the build supplies no page address; a supplied one must be a narrow string
// literal, since RYN_WIDEN pastes L onto it.
#define RYN_LAUNCHER_PAGE_URL "https://www.varkon.example/launcher"
#endif
// Two levels make the argument expand before pasting; a single L##text would turn
// RYN_LAUNCHER_PAGE_URL into the identifier LRYN_LAUNCHER_PAGE_URL.
#define RYN_WIDEN2(text) L##text
#define RYN_WIDEN(text) RYN_WIDEN2(text)
const wchar_t kLauncherPageUrl[] = RYN_WIDEN(RYN_LAUNCHER_PAGE_URL);

namespace {

// The cast to unsigned long makes a negative failing HRESULT print as eight hex digits.
const wchar_t kDiagnosticFormat[] = L"RYN Launcher: WebView2 failed at %ls (0x%08lX).\n";
constexpr size_t kDiagnosticCapacity = 256;
const wchar_t kUserDataFolderName[] = L"\\WebView2";
constexpr DWORD kHostStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;

// One completion or event handler of the runtime: a reference-counted COM object that
// forwards Invoke to the panel while the panel's alive token exists.
template <typename Interface, const IID& InterfaceId>
class PanelHandler : public Interface {
public:
    PanelHandler(WebPanel* panel, std::weak_ptr<bool> alive) : panel_(panel), alive_(std::move(alive)) {}
    virtual ~PanelHandler() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, InterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --references_;
        if (count == 0) delete this;
        return count;
    }

protected:
    // The panel when it is still open, else null.
    WebPanel* LivePanel() const { return alive_.expired() ? nullptr : panel_; }

private:
    // Starts at 1 for the creator: new gives 1, the runtime's AddRef 2, the creator's Release 1,
    // and the runtime's last Release 0, which deletes the handler.
    ULONG references_ = 1;
    WebPanel* panel_;
    // Weak only: a handler never keeps the token alive, so resetting alive_ in Close expires it at
    // once.
    std::weak_ptr<bool> alive_;
};

class EnvironmentCompletedHandler final
    : public PanelHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
public:
    using PanelHandler::PanelHandler;
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override {
        if (WebPanel* panel = LivePanel()) panel->OnEnvironmentCompleted(result, environment);
        return S_OK;
    }
};

class ControllerCompletedHandler final
    : public PanelHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
public:
    using PanelHandler::PanelHandler;
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) override {
        if (WebPanel* panel = LivePanel()) panel->OnControllerCompleted(result, controller);
        return S_OK;
    }
};

class NavigationStartingHandler final : public PanelHandler<ICoreWebView2NavigationStartingEventHandler,
                                                            IID_ICoreWebView2NavigationStartingEventHandler> {
public:
    using PanelHandler::PanelHandler;
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) override {
        if (WebPanel* panel = LivePanel()) {
            if (args) panel->OnNavigationStarting(args);
        }
        return S_OK;
    }
};

class NewWindowRequestedHandler final : public PanelHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                                            IID_ICoreWebView2NewWindowRequestedEventHandler> {
public:
    using PanelHandler::PanelHandler;
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) override {
        if (!args) return S_OK;
        // Handled even after the panel closed: the runtime never opens a window of its own.
        args->put_Handled(TRUE);
        // Handled is already set before the panel is looked up, so no runtime window opens even
        // when the panel is gone or reads no URI.
        if (WebPanel* panel = LivePanel()) panel->OnNewWindowRequested(args);
        return S_OK;
    }
};

class DownloadStartingHandler final : public PanelHandler<ICoreWebView2DownloadStartingEventHandler,
                                                          IID_ICoreWebView2DownloadStartingEventHandler> {
public:
    using PanelHandler::PanelHandler;
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) override {
        // Cancelled even after the panel closed: nothing the page starts is saved.
        if (args) {
            // Cancel stops the download, and Handled takes it away from the runtime's default
            // handling.
            args->put_Cancel(TRUE);
            args->put_Handled(TRUE);
        }
        return S_OK;
    }
};

}  // namespace

void WriteWebViewDiagnostic(const wchar_t* step, HRESULT result) {
    wchar_t line[kDiagnosticCapacity] = {};
    // _snwprintf leaves a full buffer unterminated, so the count stops one short of the zeroed
    // buffer, whose last character stays the terminator; a long step name is cut off.
    _snwprintf(line, kDiagnosticCapacity - 1, kDiagnosticFormat, step, static_cast<unsigned long>(result));
    OutputDebugStringW(line);
}

WebPanel::WebPanel() : legacyHost_(new LegacyBrowserHost()) {}

WebPanel::~WebPanel() {
    Close();
    // The panel's own reference; a control that still held one would keep the site alive
    // rather than have it freed under it.
    if (legacyHost_) legacyHost_->Release();
    legacyHost_ = nullptr;
}

bool WebPanel::Create(HWND parent, const RECT& bounds, const std::wstring& url) {
    if (!IsWebView2Supported()) return legacyHost_ ? legacyHost_->Create(parent, bounds, url) : false;

    HRESULT error = S_OK;
    CreateCoreWebView2EnvironmentWithOptionsFunction createEnvironment = LoadWebView2Loader(error);
    if (!createEnvironment) {
        WriteWebViewDiagnostic(L"Load WebView2Loader.dll", error);
        return false;
    }

    // A fresh token on each Create; every handler made after this point holds a weak copy of it.
    alive_ = std::make_shared<bool>(true);
    bounds_ = bounds;
    pageUrl_ = url;
    // Lets exactly one navigation through: the first one whose URI equals url, as checked in
    // OnNavigationStarting.
    firstNavigationPending_ = 1;

    host_ = CreateWindowExW(0, L"STATIC", L"", kHostStyle, bounds.left, bounds.top, bounds.right - bounds.left,
                            bounds.bottom - bounds.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!host_) {
        WriteWebViewDiagnostic(L"CreateWindowExW", HResultFromWindowsError(GetLastError()));
        return false;
    }

    std::wstring userDataFolder;
    HRESULT folderError = S_OK;
    // A failure either to find the data folder or to create its subfolder leaves the string empty,
    // so null is passed and creation still proceeds.
    if (GetLauncherDataFolder(userDataFolder, folderError)) {
        userDataFolder += kUserDataFolderName;
        if (!EnsureDirectory(userDataFolder, folderError)) userDataFolder.clear();
    } else {
        userDataFolder.clear();
    }
    if (userDataFolder.empty()) WriteWebViewDiagnostic(L"Create WebView2 data folder", folderError);

    // After the handler is handed to the runtime, the panel drops its own reference, so the
    // handler lives only as long as the runtime holds it.
    auto* handler = new EnvironmentCompletedHandler(this, alive_);
    const HRESULT result =
        createEnvironment(nullptr, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr, handler);
    handler->Release();
    // Only the start of creation is checked here; a later failure arrives in
    // OnEnvironmentCompleted, which only logs it.
    if (FAILED(result)) {
        WriteWebViewDiagnostic(L"CreateCoreWebView2EnvironmentWithOptions", result);
        Close();
        return false;
    }
    return true;
}

void WebPanel::OnEnvironmentCompleted(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        WriteWebViewDiagnostic(L"CreateCoreWebView2EnvironmentWithOptions", result);
        return;
    }
    // An in-parameter of a COM call is only borrowed, so the panel adds its own reference before
    // keeping the environment.
    environment->AddRef();
    environment_.Attach(environment);
    auto* handler = new ControllerCompletedHandler(this, alive_);
    // The controller lives inside host_, so Close closes the controller before it destroys that
    // window.
    const HRESULT request = environment_->CreateCoreWebView2Controller(host_, handler);
    handler->Release();
    if (FAILED(request)) WriteWebViewDiagnostic(L"CreateCoreWebView2Controller", request);
}

void WebPanel::OnControllerCompleted(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        WriteWebViewDiagnostic(L"CreateCoreWebView2Controller", result);
        return;
    }
    controller->AddRef();
    controller_.Attach(controller);
    const HRESULT viewResult = controller_->get_CoreWebView2(webView_.Put());
    if (FAILED(viewResult) || !webView_) {
        WriteWebViewDiagnostic(L"get_CoreWebView2", viewResult);
        return;
    }

    ComPtr<ICoreWebView2Settings> settings;
    const HRESULT settingsResult = webView_->get_Settings(settings.Put());
    if (FAILED(settingsResult) || !settings) {
        WriteWebViewDiagnostic(L"get_Settings", settingsResult);
    } else {
        settings->put_IsStatusBarEnabled(FALSE);
        // "Open in new window", "Save as" and an inspector that can rewrite the page all come
        // from these two; the panel is a news page, not a browser.
        settings->put_AreDefaultContextMenusEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
    }

    controller_->put_IsVisible(TRUE);
    controller_->put_Bounds(bounds_);

    // Registered before the Navigate below, so the panel's own first navigation also passes
    // through OnNavigationStarting and clears firstNavigationPending_.
    auto* handler = new NavigationStartingHandler(this, alive_);
    webView_->add_NavigationStarting(handler, &navigationToken_);
    handler->Release();
    // Unhandled, a new window would be the runtime's own browser window, where no navigation
    // passes through the handler above.
    auto* newWindowHandler = new NewWindowRequestedHandler(this, alive_);
    webView_->add_NewWindowRequested(newWindowHandler, &newWindowToken_);
    newWindowHandler->Release();
    // Runtimes before the fourth web view version have no download event; there a download
    // is left to the runtime's own prompt.
    if (SUCCEEDED(webView_->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(webView4_.Put())))) {
        // Reached only when the runtime answers the fourth version; otherwise webView4_ stays
        // null, and Close checks for that.
        auto* downloadHandler = new DownloadStartingHandler(this, alive_);
        webView4_->add_DownloadStarting(downloadHandler, &downloadToken_);
        downloadHandler->Release();
    }

    const HRESULT navigation = webView_->Navigate(pageUrl_.c_str());
    if (FAILED(navigation)) WriteWebViewDiagnostic(L"Navigate", navigation);
}

void WebPanel::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    // get_Uri allocates with CoTaskMemAlloc, so the string is copied and freed at once; when no
    // URI can be read, nothing is cancelled.
    if (FAILED(args->get_Uri(&uri)) || !uri) return;
    const std::wstring target(uri);
    CoTaskMemFree(uri);

    // The match is exact and case-sensitive: the runtime reporting pageUrl_ itself clears the flag
    // and the page loads; any later link, or a first URI in another form, is cancelled.
    if (firstNavigationPending_ == 1 && target == pageUrl_) {
        firstNavigationPending_ = 0;
        return;
    }
    // Cancelled before the hand-off, so the panel stays on its page whatever OpenInDefaultBrowser
    // does with the address.
    args->put_Cancel(TRUE);
    OpenInDefaultBrowser(target);
}

void WebPanel::OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri)) || !uri) return;
    const std::wstring target(uri);
    CoTaskMemFree(uri);
    OpenInDefaultBrowser(target);
}

void WebPanel::Close() {
    if (legacyHost_) legacyHost_->Close();
    // Resetting the only strong owner expires every handler's weak copy.
    alive_.reset();
    if (webView_) {
        // A zero value counts as not registered, and each token is zeroed after removal, so a
        // second Close removes nothing twice.
        if (navigationToken_.value != 0) webView_->remove_NavigationStarting(navigationToken_);
        navigationToken_.value = 0;
        if (newWindowToken_.value != 0) webView_->remove_NewWindowRequested(newWindowToken_);
        newWindowToken_.value = 0;
        if (webView4_ && downloadToken_.value != 0) webView4_->remove_DownloadStarting(downloadToken_);
        downloadToken_.value = 0;
        webView4_.Reset();
        webView_.Reset();
    }
    firstNavigationPending_ = 0;
    if (controller_) {
        // Closed while host_, its parent window, still exists.
        controller_->Close();
        controller_.Reset();
    }
    environment_.Reset();
    if (host_) DestroyWindow(host_);
    host_ = nullptr;
}
