// A stand-in for Microsoft's WebView2 loader and the browser runtime behind it, for tests
// only (never shipped). Built as "WebView2Loader.dll" with the one export
// CreateCoreWebView2EnvironmentWithOptions. Like the real runtime it answers every request
// later, through a message-only window of the caller's thread, so completions and events
// arrive in the caller's message loop.
//
// It records where it was loaded from ("LoadedFrom <path>") and appends every call it receives, with its arguments, to
// the file named by RYN_TEST_WEBVIEW2_LOG (one line each, see the Record calls below). A test fires an event of the
// page by sending WM_COPYDATA (the URI as UTF-16) to the window of class "RynTestWebView2Runtime":
//   dwData 1  NavigationStarting, recorded as "NavigationStarting <uri> proceeded" or "... cancelled"
//   dwData 2  NewWindowRequested (window.open, a target=_blank link), "NewWindowRequested <uri> handled" or
//             "... unhandled" (the runtime would open its own window)
//   dwData 3  DownloadStarting, "DownloadStarting <uri> cancelled" or "... proceeded"
//   dwData 4  a burst: NavigationStarting for each line of the text, one after another within one task
//
// RYN_TEST_WEBVIEW2_FAIL names one step to fail:
//   CreateCoreWebView2EnvironmentWithOptions  the call itself fails (0x80070002)
//   EnvironmentCompleted                      the environment completes with 0x80004005, none given
//   CreateCoreWebView2Controller              the controller request fails (0x80070057)
//   ControllerCompleted                       the controller completes with 0x80004004, none given
//   get_Settings                              the settings are not available (0x80004002)
// RYN_TEST_WEBVIEW2_VERSION=1 makes the web view a first-version one, without the download event.
// RYN_TEST_WEBVIEW2_HOLD=1 holds the environment's completion back until a top-level window
// of the caller's thread is being destroyed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launcher/web/WebView2Interfaces_win.h"
#include "tests/standins/StandinLog_win.h"

namespace {

// The message-only window is registered under this class. It runs posted tasks and receives the
// test's WM_COPYDATA events.
const wchar_t kRuntimeWindowClass[] = L"RynTestWebView2Runtime";
// Later posts this private message. Its lParam carries a heap-allocated std::function, which
// RuntimeWindowProc runs and then deletes. The WM_APP range keeps it apart from system messages.
constexpr UINT kRunTask = WM_APP + 1;
// These are the dwData codes of WM_COPYDATA, matched in RuntimeWindowProc. Any other code is
// answered with FALSE and fires nothing.
constexpr ULONG_PTR kFireNavigation = 1;
constexpr ULONG_PTR kFireNewWindow = 2;
constexpr ULONG_PTR kFireDownload = 3;
constexpr ULONG_PTR kFireNavigationBurst = 4;

// The window is created by the first successful environment request and then reused. It belongs to
// the thread that made that request, so every posted task runs in that thread's message loop.
HWND runtimeWindow = nullptr;
// Set only in RYN_TEST_WEBVIEW2_HOLD mode; WatchDestroy passes it on to CallNextHookEx.
HHOOK destroyHook = nullptr;
// Holds the deferred environment completion in HOLD mode and is empty otherwise. WatchDestroy
// empties it after handing it to Later, so the held completion is posted at most once.
std::function<void()> heldCompletion;

// The log variable is read again on every call, so each line goes to whatever file it names at
// that moment.
void Record(const std::wstring& line) {
    standin::AppendLine(standin::EnvironmentValue(L"RYN_TEST_WEBVIEW2_LOG"), line);
}

// True only when RYN_TEST_WEBVIEW2_FAIL is exactly the given step name, compared as a plain wide
// string.
bool Failing(const wchar_t* step) { return standin::EnvironmentValue(L"RYN_TEST_WEBVIEW2_FAIL") == step; }

// Formats an HRESULT as 0x plus eight upper-case hex digits, for example E_ABORT as 0x80004004.
// Those 10 characters and the terminator fit the 16-character buffer.
std::wstring Hex(HRESULT value) {
    wchar_t text[16] = {};
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// Null strings are logged as <null>, so a null argument is told apart from an empty one in the
// log.
std::wstring Text(const wchar_t* value) { return value ? std::wstring(value) : std::wstring(L"<null>"); }

// Runs task later on the caller's thread, from its message loop.
void Later(std::function<void()> task) {
    // A message carries only pointer-sized values, so the task is moved onto the heap and
    // RuntimeWindowProc takes ownership. Posting instead of sending makes every completion and
    // event arrive after the method that queued it has returned.
    PostMessageW(runtimeWindow, kRunTask, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// This is the shared COM base. QueryInterface answers IUnknown and the one IID each subclass
// reports through Identity, and returns E_NOINTERFACE with a nulled pointer for anything else.
template <typename Interface>
class Object : public Interface {
public:
    virtual ~Object() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, Identity())) {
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
        // Deleting at zero means each new must be balanced by exactly one Release. For example, a
        // new Settings starts at 1, and the caller's single Release brings it to 0 and frees it.
        if (count == 0) delete this;
        return count;
    }

protected:
    // Each concrete class names its interface here, and the base QueryInterface then hands out
    // this for that IID.
    virtual const IID& Identity() const = 0;

private:
    // The count starts at 1, not 0, because whoever calls new holds the first reference.
    ULONG references_ = 1;
};

// Expands to a parameterless override that returns E_NOTIMPL, so the interface slots this library
// does not simulate still exist.
#define RYN_NOT_USED(name) \
    HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

// WebView::get_Settings hands out this object. Only the three put_ calls below do anything: each
// records its value, for example "put_AreDevToolsEnabled 0".
class Settings final : public Object<ICoreWebView2Settings> {
public:
    RYN_NOT_USED(get_IsScriptEnabled)
    RYN_NOT_USED(put_IsScriptEnabled)
    RYN_NOT_USED(get_IsWebMessageEnabled)
    RYN_NOT_USED(put_IsWebMessageEnabled)
    RYN_NOT_USED(get_AreDefaultScriptDialogsEnabled)
    RYN_NOT_USED(put_AreDefaultScriptDialogsEnabled)
    RYN_NOT_USED(get_IsStatusBarEnabled)
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) override {
        // The BOOL is logged as its integer value, so any nonzero value the caller passes appears
        // as written.
        Record(L"put_IsStatusBarEnabled " + std::to_wstring(enabled));
        return S_OK;
    }
    RYN_NOT_USED(get_AreDevToolsEnabled)
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
        Record(L"put_AreDevToolsEnabled " + std::to_wstring(enabled));
        return S_OK;
    }
    RYN_NOT_USED(get_AreDefaultContextMenusEnabled)
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
        Record(L"put_AreDefaultContextMenusEnabled " + std::to_wstring(enabled));
        return S_OK;
    }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2Settings; }
};

// Arguments of one NavigationStarting event. A new instance is made per uri, so a put_Cancel
// applies only to that one navigation.
class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        if (!uri) return E_POINTER;
        // The copy includes the terminator: a 5-character uri takes 6 wchar_t, which is 12 bytes.
        // The caller owns the CoTaskMemAlloc block and must free it with CoTaskMemFree.
        const size_t bytes = (uri_.size() + 1) * sizeof(wchar_t);
        *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*uri) return E_OUTOFMEMORY;
        memcpy(*uri, uri_.c_str(), bytes);
        return S_OK;
    }
    RYN_NOT_USED(get_IsUserInitiated)
    RYN_NOT_USED(get_IsRedirected)
    RYN_NOT_USED(get_RequestHeaders)
    RYN_NOT_USED(get_Cancel)
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        // Any nonzero BOOL counts as a cancel. The last write wins, so a later handler's
        // put_Cancel(FALSE) undoes an earlier cancel.
        cancelled_ = cancel != FALSE;
        return S_OK;
    }
    bool Cancelled() const { return cancelled_; }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2NavigationStartingEventArgs; }

private:
    std::wstring uri_;
    bool cancelled_ = false;
};

// Same contract as NavigationArgs::get_Uri: the string includes its terminator and the caller
// frees it with CoTaskMemFree.
HRESULT CopyUri(const std::wstring& source, LPWSTR* uri) {
    if (!uri) return E_POINTER;
    const size_t bytes = (source.size() + 1) * sizeof(wchar_t);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*uri) return E_OUTOFMEMORY;
    memcpy(*uri, source.c_str(), bytes);
    return S_OK;
}

// Handled stays false unless some handler sets it, and is logged as unhandled in that case.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyUri(uri_, uri); }
    RYN_NOT_USED(put_NewWindow)
    RYN_NOT_USED(get_NewWindow)
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    RYN_NOT_USED(get_Handled)
    bool Handled() const { return handled_; }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2NewWindowRequestedEventArgs; }

private:
    std::wstring uri_;
    bool handled_ = false;
};

// Carries no uri; the logged uri comes from the FireDownload task. put_Handled is accepted and
// ignored, so only put_Cancel changes what is recorded.
class DownloadArgs final : public Object<ICoreWebView2DownloadStartingEventArgs> {
public:
    RYN_NOT_USED(get_DownloadOperation)
    RYN_NOT_USED(get_Cancel)
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancelled_ = cancel != FALSE;
        return S_OK;
    }
    RYN_NOT_USED(get_ResultFilePath)
    RYN_NOT_USED(put_ResultFilePath)
    RYN_NOT_USED(get_Handled)
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
    bool Cancelled() const { return cancelled_; }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2DownloadStartingEventArgs; }

private:
    bool cancelled_ = false;
};

// The handlers of one event, by registration token.
template <typename Handler>
class EventHandlers {
public:
    // Releases the references that Add took for handlers still registered when the list is
    // destroyed.
    ~EventHandlers() {
        for (auto& entry : handlers_) entry.second->Release();
    }
    // Tokens count up from 1 per event and are never reused. After add, add, remove 1, add, the
    // tokens are 1, 2 and 3, so a stale token fails with E_INVALIDARG instead of removing a newer
    // handler.
    HRESULT Add(const wchar_t* name, Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        token->value = ++lastToken_;
        handler->AddRef();
        handlers_[token->value] = handler;
        Record(std::wstring(L"add_") + name + L" " + std::to_wstring(token->value));
        return S_OK;
    }
    HRESULT Remove(const wchar_t* name, EventRegistrationToken token) {
        // Logged before the lookup, so an unknown or twice-removed token still shows up in the
        // log.
        Record(std::wstring(L"remove_") + name + L" " + std::to_wstring(token.value));
        auto found = handlers_.find(token.value);
        if (found == handlers_.end()) return E_INVALIDARG;
        found->second->Release();
        handlers_.erase(found);
        return S_OK;
    }
    // A handler may remove itself while it runs; this calls a snapshot.
    template <typename Arguments>
    void Invoke(ICoreWebView2* sender, Arguments* args) {
        // Copying the map and taking an extra reference keeps each handler alive and the loop
        // valid even if a handler removes itself or another one. Handlers added during the loop
        // are not called this round.
        std::map<int64_t, Handler*> handlers = handlers_;
        for (auto& entry : handlers) entry.second->AddRef();
        // std::map orders by token, so handlers run in registration order.
        for (auto& entry : handlers) entry.second->Invoke(sender, args);
        for (auto& entry : handlers) entry.second->Release();
    }

private:
    std::map<int64_t, Handler*> handlers_;
    int64_t lastToken_ = 0;
};

// The web view is reachable as ICoreWebView2_2, _3 and _4 unless RYN_TEST_WEBVIEW2_VERSION is 1.
// In that case those queries fail and only ICoreWebView2 and IUnknown answer.
class WebView final : public Object<ICoreWebView2_4> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_ICoreWebView2_2) || IsEqualIID(id, IID_ICoreWebView2_3) ||
            IsEqualIID(id, IID_ICoreWebView2_4)) {
            // The variable is read on every query, so the version can change between calls.
            if (standin::EnvironmentValue(L"RYN_TEST_WEBVIEW2_VERSION") == L"1") {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            *object = static_cast<ICoreWebView2_4*>(this);
            AddRef();
            return S_OK;
        }
        // Falls back to the base class, which answers IUnknown and IID_ICoreWebView2 from
        // Identity.
        return Object::QueryInterface(id, object);
    }
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        Record(L"get_Settings");
        // The call is logged before the null check, so a call with a null out pointer is still
        // recorded.
        if (!settings) return E_POINTER;
        if (Failing(L"get_Settings")) {
            *settings = nullptr;
            return E_NOINTERFACE;
        }
        *settings = new Settings();
        return S_OK;
    }
    RYN_NOT_USED(get_Source)
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        // Logged before the null check, so Navigate(nullptr) appears as "Navigate <null>" and
        // returns E_INVALIDARG without firing.
        Record(L"Navigate " + Text(uri));
        if (!uri) return E_INVALIDARG;
        // NavigationStarting is raised through Later, so handlers run from the message loop after
        // Navigate has returned S_OK.
        Fire(uri);
        return S_OK;
    }
    RYN_NOT_USED(NavigateToString)
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return navigationHandlers_.Add(L"NavigationStarting", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return navigationHandlers_.Remove(L"NavigationStarting", token);
    }
    RYN_NOT_USED(add_ContentLoading)
    RYN_NOT_USED(remove_ContentLoading)
    RYN_NOT_USED(add_SourceChanged)
    RYN_NOT_USED(remove_SourceChanged)
    RYN_NOT_USED(add_HistoryChanged)
    RYN_NOT_USED(remove_HistoryChanged)
    RYN_NOT_USED(add_NavigationCompleted)
    RYN_NOT_USED(remove_NavigationCompleted)
    RYN_NOT_USED(add_FrameNavigationStarting)
    RYN_NOT_USED(remove_FrameNavigationStarting)
    RYN_NOT_USED(add_FrameNavigationCompleted)
    RYN_NOT_USED(remove_FrameNavigationCompleted)
    RYN_NOT_USED(add_ScriptDialogOpening)
    RYN_NOT_USED(remove_ScriptDialogOpening)
    RYN_NOT_USED(add_PermissionRequested)
    RYN_NOT_USED(remove_PermissionRequested)
    RYN_NOT_USED(add_ProcessFailed)
    RYN_NOT_USED(remove_ProcessFailed)
    RYN_NOT_USED(AddScriptToExecuteOnDocumentCreated)
    RYN_NOT_USED(RemoveScriptToExecuteOnDocumentCreated)
    RYN_NOT_USED(ExecuteScript)
    RYN_NOT_USED(CapturePreview)
    RYN_NOT_USED(Reload)
    RYN_NOT_USED(PostWebMessageAsJson)
    RYN_NOT_USED(PostWebMessageAsString)
    RYN_NOT_USED(add_WebMessageReceived)
    RYN_NOT_USED(remove_WebMessageReceived)
    RYN_NOT_USED(CallDevToolsProtocolMethod)
    RYN_NOT_USED(get_BrowserProcessId)
    RYN_NOT_USED(get_CanGoBack)
    RYN_NOT_USED(get_CanGoForward)
    RYN_NOT_USED(GoBack)
    RYN_NOT_USED(GoForward)
    RYN_NOT_USED(GetDevToolsProtocolEventReceiver)
    RYN_NOT_USED(Stop)
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return newWindowHandlers_.Add(L"NewWindowRequested", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
        return newWindowHandlers_.Remove(L"NewWindowRequested", token);
    }
    RYN_NOT_USED(add_DocumentTitleChanged)
    RYN_NOT_USED(remove_DocumentTitleChanged)
    RYN_NOT_USED(get_DocumentTitle)
    RYN_NOT_USED(AddHostObjectToScript)
    RYN_NOT_USED(RemoveHostObjectFromScript)
    RYN_NOT_USED(OpenDevToolsWindow)
    RYN_NOT_USED(add_ContainsFullScreenElementChanged)
    RYN_NOT_USED(remove_ContainsFullScreenElementChanged)
    RYN_NOT_USED(get_ContainsFullScreenElement)
    RYN_NOT_USED(add_WebResourceRequested)
    RYN_NOT_USED(remove_WebResourceRequested)
    RYN_NOT_USED(AddWebResourceRequestedFilter)
    RYN_NOT_USED(RemoveWebResourceRequestedFilter)
    RYN_NOT_USED(add_WindowCloseRequested)
    RYN_NOT_USED(remove_WindowCloseRequested)
    RYN_NOT_USED(add_WebResourceResponseReceived)
    RYN_NOT_USED(remove_WebResourceResponseReceived)
    RYN_NOT_USED(NavigateWithWebResourceRequest)
    RYN_NOT_USED(add_DOMContentLoaded)
    RYN_NOT_USED(remove_DOMContentLoaded)
    RYN_NOT_USED(get_CookieManager)
    RYN_NOT_USED(get_Environment)
    RYN_NOT_USED(TrySuspend)
    RYN_NOT_USED(Resume)
    RYN_NOT_USED(get_IsSuspended)
    RYN_NOT_USED(SetVirtualHostNameToFolderMapping)
    RYN_NOT_USED(ClearVirtualHostNameToFolderMapping)
    RYN_NOT_USED(add_FrameCreated)
    RYN_NOT_USED(remove_FrameCreated)
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        return downloadHandlers_.Add(L"DownloadStarting", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
        return downloadHandlers_.Remove(L"DownloadStarting", token);
    }

    // Navigations of the page to each uri, reported later, one after another in one task, as
    // the runtime does for a page that navigates in a loop.
    void Fire(const std::vector<std::wstring>& uris) {
        // This reference keeps the web view alive until the task runs, even if the controller and
        // caller release theirs first. The task releases it after the last uri.
        AddRef();
        // The uris are captured by copy because the caller's vector, a local in RuntimeWindowProc,
        // is gone when the task runs.
        Later([this, uris] {
            for (const std::wstring& uri : uris) {
                auto* args = new NavigationArgs(uri);
                navigationHandlers_.Invoke(this, args);
                // Cancelled is read after every handler has run, so the log shows the state left
                // by the last put_Cancel.
                Record(L"NavigationStarting " + uri + (args->Cancelled() ? L" cancelled" : L" proceeded"));
                args->Release();
            }
            Release();
        });
    }
    // A single navigation is a burst of one, so both paths log the same way.
    void Fire(const std::wstring& uri) { Fire(std::vector<std::wstring>{uri}); }

    void FireNewWindow(const std::wstring& uri) {
        // Same lifetime rule as Fire: this reference is released at the end of the task.
        AddRef();
        Later([this, uri] {
            auto* args = new NewWindowArgs(uri);
            newWindowHandlers_.Invoke(this, args);
            Record(L"NewWindowRequested " + uri + (args->Handled() ? L" handled" : L" unhandled"));
            args->Release();
            Release();
        });
    }

    void FireDownload(const std::wstring& uri) {
        // Same lifetime rule as Fire. The uri only labels the log line, because DownloadArgs does
        // not carry it.
        AddRef();
        Later([this, uri] {
            auto* args = new DownloadArgs();
            downloadHandlers_.Invoke(this, args);
            Record(L"DownloadStarting " + uri + (args->Cancelled() ? L" cancelled" : L" proceeded"));
            args->Release();
            Release();
        });
    }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2; }

private:
    EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigationHandlers_;
    EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> newWindowHandlers_;
    EventHandlers<ICoreWebView2DownloadStartingEventHandler> downloadHandlers_;
};

// The web view the test's navigation requests go to.
WebView* currentWebView = nullptr;

class Controller final : public Object<ICoreWebView2Controller> {
public:
    // The controller keeps the web view's initial reference and gives it up in the destructor.
    Controller() : webView_(new WebView()) { currentWebView = webView_; }
    ~Controller() override {
        // Clearing first keeps RuntimeWindowProc from firing events at a web view that may be
        // freed by the Release below.
        if (currentWebView == webView_) currentWebView = nullptr;
        webView_->Release();
    }
    RYN_NOT_USED(get_IsVisible)
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        Record(L"put_IsVisible " + std::to_wstring(visible));
        return S_OK;
    }
    RYN_NOT_USED(get_Bounds)
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        // Logged as left,top,right,bottom, for example "put_Bounds 0,0,786,440".
        Record(L"put_Bounds " + std::to_wstring(bounds.left) + L"," + std::to_wstring(bounds.top) + L"," +
               std::to_wstring(bounds.right) + L"," + std::to_wstring(bounds.bottom));
        return S_OK;
    }
    RYN_NOT_USED(get_ZoomFactor)
    RYN_NOT_USED(put_ZoomFactor)
    RYN_NOT_USED(add_ZoomFactorChanged)
    RYN_NOT_USED(remove_ZoomFactorChanged)
    RYN_NOT_USED(SetBoundsAndZoomFactor)
    RYN_NOT_USED(MoveFocus)
    RYN_NOT_USED(add_MoveFocusRequested)
    RYN_NOT_USED(remove_MoveFocusRequested)
    RYN_NOT_USED(add_GotFocus)
    RYN_NOT_USED(remove_GotFocus)
    RYN_NOT_USED(add_LostFocus)
    RYN_NOT_USED(remove_LostFocus)
    RYN_NOT_USED(add_AcceleratorKeyPressed)
    RYN_NOT_USED(remove_AcceleratorKeyPressed)
    RYN_NOT_USED(get_ParentWindow)
    RYN_NOT_USED(put_ParentWindow)
    RYN_NOT_USED(NotifyParentWindowPositionChanged)
    HRESULT STDMETHODCALLTYPE Close() override {
        Record(L"Close");
        // Close only stops test events from reaching this view. The web view object lives until
        // the controller itself is released.
        if (currentWebView == webView_) currentWebView = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) override {
        Record(L"get_CoreWebView2");
        if (!webView) return E_POINTER;
        // The caller gets its own reference, separate from the one the controller keeps.
        webView_->AddRef();
        *webView = webView_;
        return S_OK;
    }

protected:
    const IID& Identity() const override { return IID_ICoreWebView2Controller; }

private:
    WebView* webView_;
};

// "STATIC style=0x52000000 at 0,0 size 786x440 in VarkonRynLauncher"
std::wstring DescribeWindow(HWND window) {
    // A null or destroyed handle is logged as "<no window>" instead of reading its properties.
    if (!IsWindow(window)) return L"<no window>";
    wchar_t className[64] = {};
    // Class names longer than 63 characters are cut off, because the buffer keeps room for the
    // terminator.
    GetClassNameW(window, className, 64);
    wchar_t parentClass[64] = {};
    HWND parent = GetParent(window);
    if (parent) GetClassNameW(parent, parentClass, 64);
    RECT rect{};
    GetWindowRect(window, &rect);
    POINT corner{rect.left, rect.top};
    // Converting to the parent's client coordinates makes the logged position independent of where
    // the top-level window sits on screen.
    if (parent) ScreenToClient(parent, &corner);
    wchar_t text[256] = {};
    swprintf(text, 256, L"%ls style=0x%08lX at %ld,%ld size %ldx%ld in %ls", className,
             static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)), corner.x, corner.y, rect.right - rect.left,
             rect.bottom - rect.top, parent ? parentClass : L"<none>");
    return text;
}

class Environment final : public Object<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // The parent window is logged before the null-handler check, so even a rejected request
        // shows which window was offered.
        Record(L"CreateCoreWebView2Controller " + DescribeWindow(parent));
        if (!handler) return E_POINTER;
        // This failure is synchronous: the handler is never called and no reference is taken.
        if (Failing(L"CreateCoreWebView2Controller")) return E_INVALIDARG;
        // The reference is held until the posted task finishes, because the caller may release its
        // handler as soon as this call returns.
        handler->AddRef();
        Later([handler] {
            if (Failing(L"ControllerCompleted")) {
                Record(L"ControllerCompleted " + Hex(E_ABORT));
                // Controller failure passes E_ABORT together with a null controller.
                handler->Invoke(E_ABORT, nullptr);
            } else {
                auto* controller = new Controller();
                Record(L"ControllerCompleted " + Hex(S_OK));
                handler->Invoke(S_OK, controller);
                // The creation reference is dropped after Invoke. If the handler kept no
                // reference, the controller is destroyed here and currentWebView is cleared.
                controller->Release();
            }
            handler->Release();
        });
        return S_OK;
    }
    RYN_NOT_USED(CreateWebResourceResponse)
    RYN_NOT_USED(get_BrowserVersionString)
    RYN_NOT_USED(add_NewBrowserVersionAvailable)
    RYN_NOT_USED(remove_NewBrowserVersionAvailable)

protected:
    const IID& Identity() const override { return IID_ICoreWebView2Environment; }
};

// Used by both the immediate and the held path. It releases the handler reference taken in
// CreateCoreWebView2EnvironmentWithOptions after invoking it.
void CompleteEnvironment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (Failing(L"EnvironmentCompleted")) {
        Record(L"EnvironmentCompleted " + Hex(E_FAIL));
        handler->Invoke(E_FAIL, nullptr);
    } else {
        auto* environment = new Environment();
        Record(L"EnvironmentCompleted " + Hex(S_OK));
        handler->Invoke(S_OK, environment);
        // If the handler kept no reference, the environment is freed here; any controller it
        // created lives on independently.
        environment->Release();
    }
    handler->Release();
}

// A WH_CALLWNDPROC hook sees each message sent to the thread's windows before their window
// procedure does. The first WM_DESTROY of a parentless window other than the runtime window
// releases the held completion.
LRESULT CALLBACK WatchDestroy(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_DESTROY && GetParent(sent->hwnd) == nullptr && sent->hwnd != runtimeWindow &&
            heldCompletion) {
            // Posting instead of calling keeps the completion out of the destroy sequence; it runs
            // the next time the loop dispatches.
            Later(std::move(heldCompletion));
            // A moved-from std::function is valid but unspecified, so it is reset explicitly to
            // keep the emptiness check reliable.
            heldCompletion = nullptr;
        }
    }
    // Passing the message on leaves other hooks on the thread unaffected.
    return CallNextHookEx(destroyHook, code, wParam, lParam);
}

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTask) {
        auto* task = reinterpret_cast<std::function<void()>*>(lParam);
        (*task)();
        // The task is freed only after it has run, matching the new in Later. A task that posts
        // further tasks therefore gets fresh allocations.
        delete task;
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // With no current web view, nothing can fire, so the sender gets FALSE.
        if (!currentWebView) return FALSE;
        // cbData counts bytes. For example, a 4-character uri sent as 8 bytes yields 4 characters,
        // and a terminator sent with the data becomes part of the uri.
        const std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        switch (data->dwData) {
            case kFireNavigation:
                currentWebView->Fire(text);
                return TRUE;
            case kFireNewWindow:
                currentWebView->FireNewWindow(text);
                return TRUE;
            case kFireDownload:
                currentWebView->FireDownload(text);
                return TRUE;
            case kFireNavigationBurst: {
                std::vector<std::wstring> uris;
                size_t start = 0;
                // Splits the text at newlines and skips empty lines. "a\n\nb" yields "a" and "b",
                // and a trailing newline adds nothing. The loop stops once start passes the text's
                // end.
                while (start <= text.size()) {
                    // npos is clamped to the text's length, so the last line needs no newline.
                    const size_t end = std::min(text.find(L'\n', start), text.size());
                    if (end > start) uris.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
                currentWebView->Fire(uris);
                return TRUE;
            }
            default:
                return FALSE;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool EnsureRuntimeWindow() {
    // The window is created once; later environment requests reuse it, even from another thread.
    if (runtimeWindow) return true;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RuntimeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRuntimeWindowClass;
    // The class is registered and created with the same module handle, which is the executable's,
    // so CreateWindowExW finds it.
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes the window message-only: it is never shown, but it still receives posted
    // and sent messages.
    runtimeWindow = CreateWindowExW(0, kRuntimeWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    return runtimeWindow != nullptr;
}

// Where this library was loaded from.
std::wstring OwnPath() {
    HMODULE self = nullptr;
    // FROM_ADDRESS with this function's address finds this library rather than the executable.
    // UNCHANGED_REFCOUNT avoids a reference that would need FreeLibrary.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnPath), &self);
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    // Uses the returned length, so a failed call yields an empty path.
    return std::wstring(path, length);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                             IUnknown* environmentOptions,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Both lines are logged before any check, so even a failing call records where the library was
    // loaded from and what it was given.
    Record(L"LoadedFrom " + OwnPath());
    Record(L"CreateCoreWebView2EnvironmentWithOptions browserFolder=" + Text(browserExecutableFolder) +
           L" userDataFolder=" + Text(userDataFolder) + L" options=" + (environmentOptions ? L"set" : L"<null>"));
    // This failure is checked before the handler, so it wins even when the handler is null.
    if (Failing(L"CreateCoreWebView2EnvironmentWithOptions")) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!handler) return E_POINTER;
    // If the window cannot be created, the Windows error from that failure is returned and the
    // handler is never called.
    if (!EnsureRuntimeWindow()) return HRESULT_FROM_WIN32(GetLastError());
    // CompleteEnvironment releases this reference, on either path.
    handler->AddRef();
    // In HOLD mode, the completion waits until a top-level window of this thread starts being
    // destroyed, and the call still returns S_OK at once.
    if (standin::EnvironmentValue(L"RYN_TEST_WEBVIEW2_HOLD") == L"1") {
        heldCompletion = [handler] { CompleteEnvironment(handler); };
        // A thread hook on the current thread needs no module handle, and it sees only this
        // thread's windows.
        destroyHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchDestroy, nullptr, GetCurrentThreadId());
        return S_OK;
    }
    // Normally the environment completes on the next dispatch of the caller's message loop, after
    // this call has returned.
    Later([handler] { CompleteEnvironment(handler); });
    return S_OK;
}
