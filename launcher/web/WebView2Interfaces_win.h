/*
 * Declares by hand the WebView2 COM interfaces the web panel uses: the completion and event
 * handler interfaces it implements, the environment, controller, web view and settings objects it
 * calls, and the event argument objects it reads and writes. Control flows from the loader
 * function to the environment handler, then to the controller handler, then to the web view. Each
 * add_ method on the web view takes a handler object and writes an EventRegistrationToken, which
 * the matching remove_ method takes back. The token is the only declaration here that carries
 * data; everything else is a vtable that works only while its slots line up with the runtime's.
 */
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

// Written by each add_ method through a pointer and passed back by value to the matching remove_;
// the panel treats value 0 as no registration.
struct EventRegistrationToken {
    int64_t value;
};

// Forward declarations let the handler interfaces below name the objects they receive before those
// are defined; pointers to incomplete types suffice in a vtable signature.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;

// {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Called once environment creation ends; the panel checks both a failing errorCode and a null
    // environment before using it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;  // 3
};

// {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // The controller arrives borrowed; a receiver that keeps it must AddRef it, as
    // OnControllerCompleted does.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* controller) = 0;  // 3
};

// {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    // Raised before each top-level navigation, including the first one started by Navigate; args
    // can stop it through put_Cancel.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

// {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    // Raised when the page asks for a new window; unless args is marked handled, the runtime opens
    // the window itself.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

// {efedc989-c396-41ca-83f7-07f845a55724}
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    // Raised when a download begins; it can be registered only through ICoreWebView2_4.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;  // 3
};

// {b96d755e-0319-4e92-a296-23436f46a1fc}
struct ICoreWebView2Environment : IUnknown {
    // Asynchronous: the returned HRESULT only says whether the request started, and the controller
    // arrives through the handler's Invoke, placed in parentWindow.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // Only slot 3 is called on the environment; these four follow it and shift no earlier slot.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse() = 0;                               // 4
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString() = 0;                                // 5
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable() = 0;                          // 6
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable() = 0;                       // 7
};

// {4d00c0d1-9434-4eb6-8078-8697a560334f}
struct ICoreWebView2Controller : IUnknown {
    // Every slot from 3 to 24 must be declared, although only 4, 6 and 24 are called, because
    // get_CoreWebView2 sits at 25. Dropping MoveFocus at 12, for example, would move
    // get_CoreWebView2 to slot 24, and the call meant to fetch the web view would close the
    // controller instead.
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible() = 0;                            // 3
    // BOOL, not bool: the runtime reads a four-byte value.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;              // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds() = 0;                               // 5
    // Takes the RECT itself, not its address; declaring a pointer here would pass an address where
    // the runtime reads coordinates.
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
    // Closes the browser behind the controller; the panel calls it before destroying the parent
    // window.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                    // 24
    // The web view comes back with a reference the caller owns, following COM's rule for
    // out-parameters.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) = 0;  // 25
};

// {76eceacb-0462-4d94-ac83-423a6793775e}
struct ICoreWebView2 : IUnknown {
    // Returns the settings object whose put_ methods change this web view's behaviour.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    // Never called, but it keeps Navigate at slot 5.
    virtual HRESULT STDMETHODCALLTYPE get_Source() = 0;                                    // 4
    // Starts navigation to uri; the NavigationStarting handler still sees this request.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString() = 0;                              // 6
    // Adds handler and writes its registration into token, which must be kept in order to remove
    // the handler through slot 8.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;    // 7
    // Takes the token by value, as written by add_NavigationStarting.
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading() = 0;                                     // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading() = 0;                                  // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged() = 0;                                      // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged() = 0;                                   // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged() = 0;                                     // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged() = 0;                                  // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted() = 0;                                // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted() = 0;                             // 16
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting() = 0;                            // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting() = 0;                         // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted() = 0;                           // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted() = 0;                        // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening() = 0;                                // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening() = 0;                             // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested() = 0;                                // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested() = 0;                             // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed() = 0;                                      // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed() = 0;                                   // 26
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated() = 0;                    // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated() = 0;                 // 28
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript() = 0;                                          // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview() = 0;                                         // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                                 // 31
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson() = 0;                                   // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString() = 0;                                 // 33
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived() = 0;                                 // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived() = 0;                              // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod() = 0;                             // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId() = 0;                                   // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack() = 0;                                          // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward() = 0;                                       // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                                 // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                              // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver() = 0;                       // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                                   // 43
    // Reached only past 41 declared slots, 3 through 43; none of them may be removed or reordered.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;    // 44
    // Removes by the token add_NewWindowRequested wrote; the panel zeroes that token afterwards.
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged() = 0;                               // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged() = 0;                            // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle() = 0;                                      // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript() = 0;                                  // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript() = 0;                             // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                     // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged() = 0;                   // 52
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged() = 0;                // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement() = 0;                          // 54
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested() = 0;                               // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested() = 0;                            // 56
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter() = 0;                          // 57
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter() = 0;                       // 58
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested() = 0;                               // 59
    // The last base slot; ICoreWebView2_2 continues at 61.
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested() = 0;                            // 60
};

// The later versions of the web view extend it one after another; the download event came
// with the fourth. A runtime too old for it answers E_NOINTERFACE and has no such event.
// {9e8f0cf8-e670-4b5e-b2bc-73e061e3184c}
struct ICoreWebView2_2 : ICoreWebView2 {
    // Derivation appends: the base's 58 slots run from 3 to 60, this version adds 7 (61 to 67), _3
    // adds 5 (68 to 72), and _4 adds 2 before add_DownloadStarting lands at 75.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived() = 0;     // 61
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived() = 0;  // 62
    virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest() = 0;      // 63
    virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded() = 0;                // 64
    virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded() = 0;             // 65
    virtual HRESULT STDMETHODCALLTYPE get_CookieManager() = 0;                   // 66
    virtual HRESULT STDMETHODCALLTYPE get_Environment() = 0;                     // 67
};

// {a0d6df20-3b92-416d-aa0c-437a9c727857}
struct ICoreWebView2_3 : ICoreWebView2_2 {
    // Declared only so that ICoreWebView2_4's own slots follow at the right place.
    virtual HRESULT STDMETHODCALLTYPE TrySuspend() = 0;                           // 68
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                               // 69
    virtual HRESULT STDMETHODCALLTYPE get_IsSuspended() = 0;                      // 70
    virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping() = 0;    // 71
    virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping() = 0;  // 72
};

// {20d02d59-6df2-42dc-bd06-f98a694b1302}
struct ICoreWebView2_4 : ICoreWebView2_3 {
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated() = 0;     // 73
    virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated() = 0;  // 74
    // Valid only on a pointer obtained by querying IID_ICoreWebView2_4, since an older runtime's
    // web view has no slot 75.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;    // 75
    // Takes back the token from add_DownloadStarting; the panel removes it only while webView4_ is
    // held.
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;  // 76
};

// {e562e4f0-d7fa-43ac-8d71-c05150499f00}
struct ICoreWebView2Settings : IUnknown {
    // Getters and setters alternate, get first, from slot 3; the three setters used sit at 10, 12
    // and 14, so all twelve declarations up to 14 must stay.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled() = 0;                            // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled() = 0;                            // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled() = 0;                        // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled() = 0;                        // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled() = 0;             // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled() = 0;             // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled() = 0;                         // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled() = 0;                         // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled() = 0;              // 13
    // The last slot listed; later settings slots are left out because nothing calls past 14.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
};

// {5b495469-e119-438a-9b18-7604f25f2e49}
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The URI is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;     // 3
    // Slots 4 to 7 are never called; they only carry put_Cancel to slot 8.
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated() = 0;    // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected() = 0;       // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders() = 0;     // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel() = 0;             // 7
    // Setting TRUE stops the navigation; the panel does so for every navigation except the first
    // load of its page.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;  // 8
};

// {34acb11c-fc37-4418-9132-f9c21d1eafb9}
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    // The URI is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;        // 3
    // Here put comes before get, for NewWindow and for Handled alike, unlike the settings
    // interface; the order follows the slots, not a naming pattern.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow() = 0;             // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow() = 0;             // 5
    // Setting TRUE tells the runtime the request is dealt with, so it opens no window of its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;   // 6
    virtual HRESULT STDMETHODCALLTYPE get_Handled() = 0;               // 7
};

// {e99bbe21-43e9-4544-a732-282764eafa60}
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    // get_DownloadOperation takes slot 3; Cancel's pair follows at 4 and 5, get first, and
    // Handled's pair at 8 and 9.
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation() = 0;     // 3
    virtual HRESULT STDMETHODCALLTYPE get_Cancel() = 0;                // 4
    // TRUE stops the download; the handler sets it together with Handled.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;     // 5
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath() = 0;        // 6
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath() = 0;        // 7
    virtual HRESULT STDMETHODCALLTYPE get_Handled() = 0;               // 8
    // put_Handled at 9 comes after the two result-path slots at 6 and 7, which must stay declared
    // for it to land there.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;   // 9
};

// The interface identities, for QueryInterface on both sides of the calls.
extern const IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
// Defined outside this header; PanelHandler compares requests against the handler identities, and
// the web view is queried with IID_ICoreWebView2_4.
extern const IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
extern const IID IID_ICoreWebView2NavigationStartingEventHandler;
extern const IID IID_ICoreWebView2Environment;
extern const IID IID_ICoreWebView2Controller;
extern const IID IID_ICoreWebView2;
extern const IID IID_ICoreWebView2Settings;
extern const IID IID_ICoreWebView2NavigationStartingEventArgs;
extern const IID IID_ICoreWebView2NewWindowRequestedEventHandler;
extern const IID IID_ICoreWebView2NewWindowRequestedEventArgs;
extern const IID IID_ICoreWebView2DownloadStartingEventHandler;
extern const IID IID_ICoreWebView2DownloadStartingEventArgs;
// The intermediate versions' identities sit beside _4's; one query for _4 also reaches every
// earlier slot, since _4 derives from them.
extern const IID IID_ICoreWebView2_2;
extern const IID IID_ICoreWebView2_3;
extern const IID IID_ICoreWebView2_4;

// The loader's one export, looked up by name.
using CreateCoreWebView2EnvironmentWithOptionsFunction =
    HRESULT(STDMETHODCALLTYPE*)(PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
