#pragma once
// The minimal OLE container for the legacy web browser control (CLSID_WebBrowser), used on
// Windows before 10: client site, in-place site and in-place frame of the control, and the
// ambient-property dispatch that leaves every property at the control's default. It puts
// the control into the engine's modern document mode through the per-program emulation
// value, turns on the process's browser protections (BrowserFeatureControls_win.h), connects
// the event sink that keeps the page in the panel (LegacyBrowserEvents_win.h) and navigates
// once to the page.
#include <windows.h>

#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>

class LegacyBrowserHost final : public IOleClientSite,
                                public IOleInPlaceSite,
                                public IOleInPlaceFrame,
                                public IDispatch {
public:
    LegacyBrowserHost() = default;
    LegacyBrowserHost(const LegacyBrowserHost&) = delete;
    LegacyBrowserHost& operator=(const LegacyBrowserHost&) = delete;

    // True when the control is embedded and its navigation has started.
    bool Create(HWND parent, const RECT& bounds, const std::wstring& url);
    // Releases the control and destroys the host window; safe to call repeatedly.
    void Close();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override;
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) override;
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;

    // IOleWindow, shared by the in-place site and the frame
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnUIActivate() override;
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE extent) override;
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL undoable) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override;

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT border) override;
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU shared) override;
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR text) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message, WORD id) override;

    // IDispatch: ambient properties keep the control's defaults.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* identifiers) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    HWND HostWindow() const { return host_; }

private:
    ~LegacyBrowserHost() { Close(); }
    void WriteEmulationValue();
    bool ConnectEvents();

    ULONG references_ = 1;
    HWND host_ = nullptr;
    IOleObject* oleObject_ = nullptr;
    IWebBrowser2* webBrowser_ = nullptr;
    ILockBytes* lockBytes_ = nullptr;
    IStorage* storage_ = nullptr;
    IConnectionPoint* eventPoint_ = nullptr;
    DWORD eventCookie_ = 0;
};

// Where the emulation value lives under HKEY_CURRENT_USER, and what it holds.
extern const wchar_t kBrowserEmulationKey[];
constexpr DWORD kBrowserEmulationMode = 11001;
