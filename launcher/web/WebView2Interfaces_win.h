#pragma once
// The few WebView2 browser-runtime interfaces the panel calls. The vendor's SDK header is not
// part of this build, so they are declared here by hand.
//
// The slot order is the whole contract: a missing or swapped method shifts every later call
// onto the wrong function. Each interface lists every slot up to the last one used, in the
// order of the vendor's WebView2.h (SDK 1.0.x); the number after a method is its vtable slot
// (0, 1, 2 are IUnknown's QueryInterface, AddRef, Release). Slots the launcher never calls
// keep their names but take no arguments: they are never called through these declarations.
// Everything is __stdcall (STDMETHODCALLTYPE); rectangles and event tokens go by value.
#include <windows.h>

#include <unknwn.h>

#include <cstdint>

struct EventRegistrationToken {
    int64_t value;
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationStartingEventArgs;

// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;  // 3
};

// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* controller) = 0;  // 3
};

// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

// {b96d755e-0319-4e92-a296-23436f46a1fc}
struct ICoreWebView2Environment : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse() = 0;                               // 4
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString() = 0;                                // 5
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable() = 0;                          // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable() = 0;                       // 7
};

// {4d00c0d1-9434-4eb6-8078-8697a560334f}
struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible() = 0;                            // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;              // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds() = 0;                               // 5
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                    // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor() = 0;                           // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor() = 0;                           // 8
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged() = 0;                    // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged() = 0;                 // 10
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor() = 0;                   // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus() = 0;                                // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested() = 0;                   // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested() = 0;                // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus() = 0;                             // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus() = 0;                          // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus() = 0;                            // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus() = 0;                         // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed() = 0;                // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed() = 0;             // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow() = 0;                         // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow() = 0;                         // 22
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;        // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                    // 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) = 0;  // 25
};

// {76eceacb-0462-4d94-ac83-423a6793775e}
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source() = 0;                                    // 4
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString() = 0;                              // 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;    // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
};

// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled() = 0;                            // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled() = 0;                            // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled() = 0;                        // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled() = 0;                        // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled() = 0;             // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled() = 0;             // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled() = 0;                         // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;  // 10
};

// {5b495469-e119-438a-9b18-7604f25f2e49}
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The URI is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;     // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated() = 0;    // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected() = 0;       // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders() = 0;     // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel() = 0;             // 7
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;  // 8
};

// The interface identities, for QueryInterface on both sides of the calls.
extern const IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
extern const IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
extern const IID IID_ICoreWebView2NavigationStartingEventHandler;
extern const IID IID_ICoreWebView2Environment;
extern const IID IID_ICoreWebView2Controller;
extern const IID IID_ICoreWebView2;
extern const IID IID_ICoreWebView2Settings;
extern const IID IID_ICoreWebView2NavigationStartingEventArgs;

// The loader's one export, looked up by name.
using CreateCoreWebView2EnvironmentWithOptionsFunction =
    HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
