/*
 * Embeds the legacy web browser control in a child window and navigates it to one page. Create
 * first writes the per-program emulation value and turns on the feature controls. It then builds
 * an in-memory storage, creates the control on it with this object as client site, shows it in
 * place, connects the event sink and navigates. The one object serves as client site, in-place
 * site, frame and dispatch, answering the control's callbacks with the child window and its client
 * rectangle. Every failing step of Create runs Close, so a half-built control and its window never
 * remain.
 */
#include "launcher/web/LegacyBrowserHost_win.h"

#include <ocidl.h>

#include "common/Handles_win.h"
#include "launcher/web/BrowserFeatureControls_win.h"
#include "launcher/web/LegacyBrowserEvents_win.h"

// Written by WriteEmulationValue under HKEY_CURRENT_USER, with one value per executable file name.
const wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

namespace {

const wchar_t kContainerName[] = L"RYN Launcher";
// The STATIC window only gives the control a parent and a rectangle; WS_CLIPCHILDREN keeps it from
// painting over the control.
constexpr DWORD kHostStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
// The control's storage is a new read-write docfile held only in memory, used by this object
// alone.
constexpr DWORD kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
// The navigation leaves no history entry and neither reads nor writes the cache, so each Create
// fetches the page afresh.
constexpr LONG kNavigationFlags = navNoHistory | navNoReadFromCache | navNoWriteToCache;  // 14
constexpr UINT kFrameInfoSize = 20;                                                       // OLEINPLACEFRAMEINFO on x86

// Takes the pointer out of the field before releasing it: releasing can call back into Close.
template <typename Interface>
void ReleaseField(Interface*& field) {
    Interface* pointer = field;
    field = nullptr;
    if (pointer) pointer->Release();
}

}  // namespace

// Stores kBrowserEmulationMode under the executable's file name alone, the text after the last
// backslash. An unreadable path writes nothing.
void LegacyBrowserHost::WriteEmulationValue() {
    wchar_t module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return;
    const wchar_t* name = module;
    for (const wchar_t* character = module; *character; ++character) {
        if (*character == L'\\') name = character + 1;
    }
    UniqueRegistryKey key;
    // Registry failures are ignored, and Create goes on without the value.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    const DWORD mode = kBrowserEmulationMode;
    RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof(mode));
}

// Closes any control from an earlier call first. The registry value and feature controls are set
// before OleCreate, so they are in place when the control loads.
bool LegacyBrowserHost::Create(HWND parent, const RECT& bounds, const std::wstring& url) {
    Close();
    WriteEmulationValue();
    EnableBrowserFeatureControls();

    // Bounds are in the parent's client coordinates. Left 10 and right 410 give a width of 400.
    host_ = CreateWindowExW(0, L"STATIC", L"", kHostStyle, bounds.left, bounds.top, bounds.right - bounds.left,
                            bounds.bottom - bounds.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!host_) return false;

    // Close releases whatever was made so far and destroys the child window, so a false return
    // leaves nothing behind.
    auto fail = [this] {
        Close();
        return false;
    };
    // TRUE makes releasing the lock bytes free the memory block they allocated.
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes_))) return fail();
    if (FAILED(StgCreateDocfileOnILockBytes(lockBytes_, kStorageMode, 0, &storage_))) return fail();
    // From here on the control calls back into this object as its client site. The null check also
    // rejects a success that returns no object.
    if (FAILED(OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr, static_cast<IOleClientSite*>(this),
                         storage_, reinterpret_cast<void**>(&oleObject_))) ||
        !oleObject_) {
        return fail();
    }
    if (FAILED(OleSetContainedObject(oleObject_, TRUE))) return fail();
    if (FAILED(oleObject_->SetHostNames(kContainerName, nullptr))) return fail();

    RECT client{};
    GetClientRect(host_, &client);
    // Activates the control in place in host_, filling its whole client area. The in-place
    // callbacks below (GetWindow, GetWindowContext) serve this step.
    if (FAILED(oleObject_->DoVerb(OLEIVERB_SHOW, nullptr, static_cast<IOleClientSite*>(this), 0, host_, &client))) {
        return fail();
    }
    if (FAILED(oleObject_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&webBrowser_))) || !webBrowser_) {
        return fail();
    }
    // Silent suppresses the control's own dialog boxes, such as script error messages.
    if (FAILED(webBrowser_->put_Silent(VARIANT_TRUE))) return fail();
    // Without the sink, a script or file address and every new window would be the control's
    // to open: no page is shown unguarded.
    if (!ConnectEvents()) return fail();

    // The string is built from the size so it keeps the exact text. The caller owns it, so it is
    // freed after Navigate whatever the result.
    BSTR address = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    if (!address) return fail();
    VARIANT flags;
    VariantInit(&flags);
    flags.vt = VT_I4;
    flags.lVal = kNavigationFlags;
    // The target frame, post data and headers all go as VT_EMPTY.
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT navigation = webBrowser_->Navigate(address, &flags, &empty, &empty, &empty);
    SysFreeString(address);
    if (FAILED(navigation)) return fail();
    return true;
}

// Attaches a new LegacyBrowserEvents to the control's DWebBrowserEvents2 point. Returns false when
// the control has no such point or refuses the sink.
bool LegacyBrowserHost::ConnectEvents() {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(oleObject_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container) {
        return false;
    }
    const HRESULT found = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &eventPoint_);
    container->Release();
    if (FAILED(found) || !eventPoint_) return false;
    // The sink starts with one reference and Advise adds the control's own. Releasing ours at once
    // leaves the control its only owner, so a failed Advise deletes the sink.
    auto* events = new LegacyBrowserEvents();
    const HRESULT advised = eventPoint_->Advise(events, &eventCookie_);
    events->Release();
    if (FAILED(advised)) {
        // A zero cookie tells Close there is nothing to unadvise; eventPoint_ stays held until
        // Close releases it.
        eventCookie_ = 0;
        return false;
    }
    return true;
}

// Undoes Create in reverse: the sink is detached before the control is stopped and closed, then
// the storage and finally the window go. Each field is cleared as it goes, so Close can run more
// than once, including from the destructor.
void LegacyBrowserHost::Close() {
    if (eventPoint_) {
        if (eventCookie_ != 0) eventPoint_->Unadvise(eventCookie_);
        eventCookie_ = 0;
        ReleaseField(eventPoint_);
    }
    if (webBrowser_) {
        webBrowser_->Stop();
        ReleaseField(webBrowser_);
    }
    if (oleObject_) {
        // OLECLOSE_NOSAVE: the in-memory storage is thrown away anyway.
        oleObject_->Close(OLECLOSE_NOSAVE);
        ReleaseField(oleObject_);
    }
    // The storage is released before the lock bytes beneath it.
    ReleaseField(storage_);
    ReleaseField(lockBytes_);
    if (host_) {
        HWND window = host_;
        // Cleared before DestroyWindow, so a callback during destruction finds no window and
        // GetWindow fails.
        host_ = nullptr;
        DestroyWindow(window);
    }
}

// One object plays four roles; each cast picks that role's interface pointer, and every success
// takes a reference.
HRESULT LegacyBrowserHost::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IOleClientSite)) {
        *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(id, IID_IOleInPlaceSite)) {
        *object = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(id, IID_IOleInPlaceFrame)) {
        *object = static_cast<IOleInPlaceFrame*>(this);
    } else if (IsEqualIID(id, IID_IDispatch)) {
        *object = static_cast<IDispatch*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG LegacyBrowserHost::AddRef() { return ++references_; }

ULONG LegacyBrowserHost::Release() {
    const ULONG count = --references_;
    if (count == 0) delete this;  // the destructor closes
    return count;
}

HRESULT LegacyBrowserHost::SaveObject() { return E_NOTIMPL; }

HRESULT LegacyBrowserHost::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT LegacyBrowserHost::GetContainer(IOleContainer** container) {
    if (container) *container = nullptr;
    // E_NOINTERFACE tells the control that this site has no container.
    return E_NOINTERFACE;
}

HRESULT LegacyBrowserHost::ShowObject() { return S_OK; }
HRESULT LegacyBrowserHost::OnShowWindow(BOOL) { return S_OK; }
HRESULT LegacyBrowserHost::RequestNewObjectLayout() { return E_NOTIMPL; }

// The window the control activates in; this fails once Close has cleared host_.
HRESULT LegacyBrowserHost::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = host_;
    return host_ ? S_OK : E_FAIL;
}

HRESULT LegacyBrowserHost::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// In-place activation inside host_ is always allowed.
HRESULT LegacyBrowserHost::CanInPlaceActivate() { return S_OK; }
HRESULT LegacyBrowserHost::OnInPlaceActivate() { return S_OK; }
HRESULT LegacyBrowserHost::OnUIActivate() { return S_OK; }

HRESULT LegacyBrowserHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                            LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
    if (!frame || !document || !position || !clip || !frameInfo) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame is handed out with a reference, as an out pointer must be; there is no separate
    // document window.
    AddRef();
    *document = nullptr;
    RECT client{};
    // Position and clip are both the whole client area; with no window, both are empty.
    if (host_) GetClientRect(host_, &client);
    *position = client;
    *clip = client;
    frameInfo->cb = kFrameInfoSize;
    frameInfo->fMDIApp = FALSE;
    // The frame window is the parent of host_. No accelerators are offered, and
    // TranslateAccelerator below claims no key.
    frameInfo->hwndFrame = host_ ? GetParent(host_) : nullptr;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

HRESULT LegacyBrowserHost::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT LegacyBrowserHost::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT LegacyBrowserHost::OnInPlaceDeactivate() { return S_OK; }
HRESULT LegacyBrowserHost::DiscardUndoState() { return E_NOTIMPL; }
HRESULT LegacyBrowserHost::DeactivateAndUndo() { return E_NOTIMPL; }

// The control asks for a new rectangle and is given exactly that, with the clip equal to the
// position.
HRESULT LegacyBrowserHost::OnPosRectChange(LPCRECT position) {
    if (!position || !oleObject_) return E_POINTER;
    IOleInPlaceObject* inPlace = nullptr;
    const HRESULT result = oleObject_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
    if (SUCCEEDED(result) && inPlace) {
        inPlace->SetObjectRects(position, position);
        inPlace->Release();
    }
    return result;
}

HRESULT LegacyBrowserHost::GetBorder(LPRECT border) {
    // An empty border with E_NOTIMPL: the frame has no toolbar space to offer.
    if (border) SetRectEmpty(border);
    return E_NOTIMPL;
}

HRESULT LegacyBrowserHost::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT LegacyBrowserHost::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
HRESULT LegacyBrowserHost::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
HRESULT LegacyBrowserHost::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
HRESULT LegacyBrowserHost::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT LegacyBrowserHost::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT LegacyBrowserHost::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT LegacyBrowserHost::EnableModeless(BOOL) { return S_OK; }
// S_FALSE: the message was not handled here.
HRESULT LegacyBrowserHost::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

HRESULT LegacyBrowserHost::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT LegacyBrowserHost::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT LegacyBrowserHost::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// Every property request gets S_OK with the result left untouched, so the control keeps its own
// defaults.
HRESULT LegacyBrowserHost::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return S_OK; }
