// A stand-in for the legacy web browser control (CLSID_WebBrowser), for tests only (never
// shipped): an in-process COM server that a test registers per user for CLSID_WebBrowser in
// its prefix. It embeds itself the way the real control does (client site, in-place
// activation through the site's window context, a child window in the given parent) and
// appends every step of the embedding to the file named by RYN_TEST_WEBBROWSER_LOG.
//
// Its IWebBrowser2 face is a vtable built here slot by slot from the interface's published
// order (QueryInterface..Release 0-2, IDispatch 3-6, Navigate 11, Stop 14, put_Silent 60 of
// 71), independently of the SDK header the launcher is compiled with; a call into any other
// slot is recorded as "IWebBrowser2 slot <n>".
//
// Like the real control it offers one connection point for DWebBrowserEvents2. A test fires an
// event at the connected sink by sending WM_COPYDATA (the text as UTF-16) to the message-only
// window of class "RynTestBrowserControlEvents":
//   dwData 1  BeforeNavigate2 <uri>, recorded as "BeforeNavigate2 <uri> cancelled" or "... proceeded"
//   dwData 2  NewWindow3 <uri>, "NewWindow3 <uri> cancelled" or "... proceeded"
//   dwData 3  NewWindow2, "NewWindow2 cancelled" or "NewWindow2 proceeded"
// At its creation it records the process's browser feature controls as the control would see
// them: "Features <name>=<0|1> ...".
#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <olectl.h>
#include <ole2.h>
#include <urlmon.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/standins/StandinLog_win.h"

namespace {

// Size of the face's table. Every index from 0 to 70 gets an entry, so a call through any slot in
// that range lands in a function of this file.
constexpr int kWebBrowserSlots = 71;
constexpr int kNavigateSlot = 11;
constexpr int kStopSlot = 14;
constexpr int kPutSilentSlot = 60;
const wchar_t kControlWindowClass[] = L"RynTestBrowserControl";
const wchar_t kEventWindowClass[] = L"RynTestBrowserControlEvents";
// These are the dwData values the event window passes on to FireEvent. Any other value delivers
// nothing to the sink; when a sink is connected, such a message records only " proceeded".
constexpr ULONG_PTR kFireBeforeNavigate = 1;
constexpr ULONG_PTR kFireNewWindow3 = 2;
constexpr ULONG_PTR kFireNewWindow2 = 3;

// Counts the Controls alive: the constructor raises it and the final Release lowers it just before
// deleting. The static Factory is not counted. DllCanUnloadNow reads it.
LONG liveObjects = 0;

// The variable is read again on each call, so a test can point the log elsewhere between steps.
void Record(const std::wstring& line) {
    standin::AppendLine(standin::EnvironmentValue(L"RYN_TEST_WEBBROWSER_LOG"), line);
}

// Gives "left,top,right,bottom"; for example {0, 0, 640, 480} becomes "0,0,640,480".
std::wstring RectText(const RECT& rect) {
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom);
}

// A class name longer than 63 characters is cut to fit the 64-character buffer.
std::wstring ClassOf(HWND window) {
    if (!window) return L"<null>";
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Only empty, 32-bit integer and string values are spelled out; any other type shows by number,
// for example a VT_BOOL argument as "<vt 11>". A null BSTR shows as empty text.
std::wstring VariantText(const VARIANT* value) {
    if (!value) return L"<null>";
    switch (value->vt) {
        case VT_EMPTY:
            return L"<empty>";
        case VT_I4:
            return std::to_wstring(value->lVal);
        case VT_BSTR:
            return value->bstrVal ? std::wstring(value->bstrVal) : L"";
        default:
            return L"<vt " + std::to_wstring(value->vt) + L">";
    }
}

class Control;

// The IWebBrowser2 face: a vtable pointer followed by the owner.
struct BrowserFace {
    // The vtable pointer must come first: callers receive the address of this struct as an
    // interface pointer and call through its first word. Each face function then gets that same
    // address back and reaches the Control through owner.
    const void* const* vtable;
    Control* owner;
};

// The process's feature controls that keep a hosted control from acting as a browser.
std::wstring FeatureStates() {
    // Seven features, each written as 1 only when CoInternetIsFeatureEnabled returns S_OK. S_FALSE
    // and any error both count as 0.
    const struct {
        const wchar_t* name;
        INTERNETFEATURELIST feature;
    } features[] = {{L"ZoneElevation", FEATURE_ZONE_ELEVATION},
                    {L"LocalMachineLockdown", FEATURE_LOCALMACHINE_LOCKDOWN},
                    {L"WindowRestrictions", FEATURE_WINDOW_RESTRICTIONS},
                    {L"RestrictFileDownload", FEATURE_RESTRICT_FILEDOWNLOAD},
                    {L"ProtocolLockdown", FEATURE_PROTOCOL_LOCKDOWN},
                    {L"MimeSniffing", FEATURE_MIME_SNIFFING},
                    {L"DisableMkProtocol", FEATURE_DISABLE_MK_PROTOCOL}};
    // With only zone elevation on, the result reads "Features ZoneElevation=1
    // LocalMachineLockdown=0 ..." in the table's order.
    std::wstring line = L"Features";
    for (const auto& item : features) {
        const bool enabled = CoInternetIsFeatureEnabled(item.feature, GET_FEATURE_FROM_PROCESS) == S_OK;
        line += std::wstring(L" ") + item.name + L"=" + (enabled ? L"1" : L"0");
    }
    return line;
}

class Control;
// Each new Control takes this over in its constructor, so with several controls alive the newest
// gets the test's events. It is cleared only when that control is destroyed; it never falls back
// to an older one.
Control* eventSource = nullptr;  // the control whose sink the test's events go to

// The control's one connection point; it lives inside the control and shares its count (the
// two interfaces' Unadvise would clash in one class with IOleObject's).
class EventPoint final : public IConnectionPoint {
public:
    // The point is a member of its Control and cannot outlive it, so a plain pointer suffices. Its
    // reference counting goes to the owner.
    explicit EventPoint(Control* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* id) override {
        if (!id) return E_POINTER;
        *id = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // Only one sink at a time: a second Advise fails with CONNECT_E_ADVISELIMIT until Unadvise or
    // Drop. The reference taken by QueryInterface is the one kept in sink_. The cookie handed out
    // is always 7.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        if (sink_) return CONNECT_E_ADVISELIMIT;
        IDispatch* dispatch = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) {
            return CONNECT_E_CANNOTCONNECT;
        }
        sink_ = dispatch;
        *cookie = 7;
        Record(L"Advise DWebBrowserEvents2");
        return S_OK;
    }
    // The cookie is recorded before it is checked, so a wrong cookie or a second Unadvise still
    // appears in the log.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        Record(L"Unadvise " + std::to_wstring(cookie));
        if (cookie != 7 || !sink_) return CONNECT_E_NOCONNECTION;
        sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Returns a borrowed pointer with no AddRef; Deliver takes its own reference around each call.
    IDispatch* Sink() const { return sink_; }
    // Used by the control's final Release; unlike Unadvise it writes nothing to the log.
    void Drop() {
        if (sink_) sink_->Release();
        sink_ = nullptr;
    }

private:
    Control* owner_;
    IDispatch* sink_ = nullptr;
};

class Control final : public IOleObject,
                      public IPersistStorage,
                      public IOleInPlaceObject,
                      public IConnectionPointContainer {
public:
    // The object starts with one reference, which CreateInstance gives back after its
    // QueryInterface. The face and event source are set up before any interface is handed out.
    Control() {
        InterlockedIncrement(&liveObjects);
        face_.owner = this;
        face_.vtable = BrowserVtable();
        eventSource = this;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        // IUnknown always maps to the IOleObject base, so every face asked for IUnknown yields the
        // same pointer. IWebBrowser2 yields face_, which is not a C++ base; its slot 0 leads back
        // here.
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IOleObject)) {
            *object = static_cast<IOleObject*>(this);
        } else if (IsEqualIID(id, IID_IPersistStorage) || IsEqualIID(id, IID_IPersist)) {
            *object = static_cast<IPersistStorage*>(this);
        } else if (IsEqualIID(id, IID_IOleInPlaceObject) || IsEqualIID(id, IID_IOleWindow)) {
            *object = static_cast<IOleInPlaceObject*>(this);
        } else if (IsEqualIID(id, IID_IWebBrowser2)) {
            *object = &face_;
        } else if (IsEqualIID(id, IID_IConnectionPointContainer)) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // One count serves every face of the control, including face_ and the embedded connection
    // point.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // At zero the site and sink are released and the child window is destroyed before the object
    // deletes itself. The log line shows whether Close already let go of the site: after Close it
    // reads "Released site=<null>".
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --references_;
        if (count == 0) {
            Record(L"Released site=" + std::wstring(site_ ? L"held" : L"<null>"));
            if (site_) site_->Release();
            events_.Drop();
            if (window_) DestroyWindow(window_);
            if (eventSource == this) eventSource = nullptr;
            InterlockedDecrement(&liveObjects);
            delete this;
        }
        return count;
    }

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
        Record(L"SetClientSite " + std::wstring(site ? L"set" : L"<null>"));
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    // Before SetClientSite, or after Close, this hands out null with S_OK.
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = site_;
        if (site_) site_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR container, LPCOLESTR document) override {
        Record(L"SetHostNames " + std::wstring(container ? container : L"<null>") + L" | " +
               std::wstring(document ? document : L"<null>"));
        return S_OK;
    }
    // The order matches teardown: the in-place site hears of deactivation first, then the window
    // goes, then the client site is released. Afterwards GetWindow fails and the final Release
    // logs a site of "<null>".
    HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override {
        Record(L"Close " + std::to_wstring(saveOption));
        if (inPlaceSite_) {
            inPlaceSite_->OnInPlaceDeactivate();
            inPlaceSite_->Release();
            inPlaceSite_ = nullptr;
        }
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        // A closed control lets go of its site, as the real one does.
        if (site_) site_->Release();
        site_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Every call is logged before the verb is checked, so rejected verbs show too. "site=same"
    // means the site passed here is the one from SetClientSite. Only OLEIVERB_SHOW (-1) and
    // OLEIVERB_INPLACEACTIVATE (-5) go on to activation.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG index, HWND parent,
                                     LPCRECT position) override {
        Record(L"DoVerb " + std::to_wstring(verb) + L" site=" + (site == site_ ? L"same" : L"other") + L" index=" +
               std::to_wstring(index) + L" parent=" + ClassOf(parent) + L" position=" +
               (position ? RectText(*position) : L"<null>") + L" parentClient=" + ParentClient(parent));
        if (verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE) return E_NOTIMPL;
        if (!site) return E_INVALIDARG;
        return Activate(site, parent, position);
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_WebBrowser;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    // OLEMISC_SETCLIENTSITEFIRST asks the container to call SetClientSite before InitNew, which
    // the log order lets a test check.
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
        if (!status) return E_POINTER;
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                  OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IPersistStorage
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override { return GetUserClassID(id); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override {
        Record(L"InitNew storage=" + std::wstring(storage ? L"set" : L"<null>"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Load(IStorage*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IStorage*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE HandsOffStorage() override { return S_OK; }

    // IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = window_;
        return window_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Nothing happens here; the in-place site is let go only in Close.
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    // The rectangles are only recorded; the child window is not moved, so the log shows exactly
    // what the container asked for.
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override {
        Record(L"SetObjectRects " + (position ? RectText(*position) : L"<null>") + L" " +
               (clip ? RectText(*clip) : L"<null>"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

    // IConnectionPointContainer: the one connection point, DWebBrowserEvents2.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // The embedded point is handed out with an AddRef on the control's shared count, so releasing
    // the point releases the control.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID id, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (!IsEqualIID(id, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
        *point = &events_;
        AddRef();
        return S_OK;
    }

    // An event of the page, delivered to the sink as the control delivers it: arguments in
    // reverse order, the cancel flag by reference.
    void FireEvent(ULONG_PTR kind, const std::wstring& text) {
        if (!events_.Sink()) {
            Record(L"no sink");
            return;
        }
        VARIANT_BOOL cancel = VARIANT_FALSE;
        BSTR uri = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        std::wstring name;
        if (kind == kFireBeforeNavigate) {
            name = L"BeforeNavigate2 " + text;
            // These three are the targets of by-reference arguments. One empty value serves
            // TargetFrameName, PostData and Headers alike.
            VARIANT address, empty, flags;
            VariantInit(&address);
            address.vt = VT_BSTR;
            address.bstrVal = uri;
            // Because the order is reversed, index 6 is pDisp, the event's first parameter; here
            // it is null.
            VARIANT arguments[7];
            for (VARIANT& argument : arguments) VariantInit(&argument);
            VariantInit(&empty);
            VariantInit(&flags);
            flags.vt = VT_I4;
            arguments[6].vt = VT_DISPATCH;  // pDisp
            arguments[6].pdispVal = nullptr;
            arguments[5].vt = VT_BYREF | VT_VARIANT;  // URL
            arguments[5].pvarVal = &address;
            arguments[4].vt = VT_BYREF | VT_VARIANT;  // Flags
            arguments[4].pvarVal = &flags;
            arguments[3].vt = VT_BYREF | VT_VARIANT;  // TargetFrameName
            arguments[3].pvarVal = &empty;
            arguments[2].vt = VT_BYREF | VT_VARIANT;  // PostData
            arguments[2].pvarVal = &empty;
            arguments[1].vt = VT_BYREF | VT_VARIANT;  // Headers
            arguments[1].pvarVal = &empty;
            arguments[0].vt = VT_BYREF | VT_BOOL;  // Cancel
            arguments[0].pboolVal = &cancel;
            Deliver(DISPID_BEFORENAVIGATE2, arguments, 7);
        } else if (kind == kFireNewWindow3) {
            name = L"NewWindow3 " + text;
            // The sink may hand a window back through ppDisp; the pointer starts out null.
            IDispatch* newWindow = nullptr;
            VARIANT arguments[5];
            for (VARIANT& argument : arguments) VariantInit(&argument);
            arguments[4].vt = VT_BYREF | VT_DISPATCH;  // ppDisp
            arguments[4].ppdispVal = &newWindow;
            arguments[3].vt = VT_BYREF | VT_BOOL;  // Cancel
            arguments[3].pboolVal = &cancel;
            arguments[2].vt = VT_I4;  // dwFlags
            arguments[2].lVal = 0;
            arguments[1].vt = VT_BSTR;  // bstrUrlContext
            // A null BSTR is the COM form of an empty string.
            arguments[1].bstrVal = nullptr;
            arguments[0].vt = VT_BSTR;  // bstrUrl
            arguments[0].bstrVal = uri;
            Deliver(DISPID_NEWWINDOW3, arguments, 5);
        } else if (kind == kFireNewWindow2) {
            // NewWindow2 carries no address, so the text from the message is allocated but goes
            // nowhere.
            name = L"NewWindow2";
            IDispatch* newWindow = nullptr;
            VARIANT arguments[2];
            for (VARIANT& argument : arguments) VariantInit(&argument);
            arguments[1].vt = VT_BYREF | VT_DISPATCH;
            arguments[1].ppdispVal = &newWindow;
            arguments[0].vt = VT_BYREF | VT_BOOL;
            arguments[0].pboolVal = &cancel;
            Deliver(DISPID_NEWWINDOW2, arguments, 2);
        }
        // Freed on every path, including the kinds that never used it.
        SysFreeString(uri);
        Record(name + (cancel == VARIANT_TRUE ? L" cancelled" : L" proceeded"));
    }

    // IWebBrowser2, reached through the face's vtable.
    HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) {
        Record(L"Navigate " + std::wstring(url ? url : L"<null>") + L" flags=" + VariantText(flags) + L" target=" +
               VariantText(target) + L" postData=" + VariantText(postData) + L" headers=" + VariantText(headers));
        return S_OK;
    }
    HRESULT Stop() {
        Record(L"Stop");
        return S_OK;
    }
    // The number is the raw VARIANT_BOOL, so VARIANT_TRUE logs as "put_Silent -1" and
    // VARIANT_FALSE as "put_Silent 0".
    HRESULT PutSilent(VARIANT_BOOL silent) {
        Record(L"put_Silent " + std::to_wstring(silent));
        return S_OK;
    }

private:
    // Private, so only Release can delete a Control; a stack instance or an outside delete does
    // not compile.
    ~Control() = default;

    // There are no named arguments and no result variant, and Invoke's result is ignored. The
    // extra reference keeps the sink alive if its handler calls Unadvise, which releases sink_
    // while Invoke is still running.
    void Deliver(DISPID member, VARIANT* arguments, UINT count) {
        DISPPARAMS parameters{arguments, nullptr, count, 0};
        IDispatch* sink = events_.Sink();
        sink->AddRef();
        sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        sink->Release();
    }

    static std::wstring ParentClient(HWND parent) {
        RECT client{};
        if (!parent || !GetClientRect(parent, &client)) return L"<none>";
        return RectText(client);
    }

    // In-place activation as a control does it: ask the site, take the window context and
    // make a child window at the position given.
    HRESULT Activate(IOleClientSite* site, HWND parent, LPCRECT position) {
        IOleInPlaceSite* inPlaceSite = nullptr;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite))) || !inPlaceSite) {
            Record(L"no in-place site");
            return E_NOINTERFACE;
        }
        const HRESULT can = inPlaceSite->CanInPlaceActivate();
        inPlaceSite->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        inPlaceSite->GetWindow(&siteWindow);
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT framePosition{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof(info);
        const HRESULT context = inPlaceSite->GetWindowContext(&frame, &document, &framePosition, &clip, &info);
        Record(L"InPlaceActivate can=" + std::to_wstring(can) + L" siteWindow=" + ClassOf(siteWindow) +
               (siteWindow == parent ? L"(parent)" : L"(other)") + L" context=" + std::to_wstring(context) +
               L" frame=" + (frame ? L"set" : L"<null>") + L" document=" + (document ? L"set" : L"<null>") +
               L" position=" + RectText(framePosition) + L" clip=" + RectText(clip) + L" frameInfo=" +
               std::to_wstring(info.cb) + L"," + std::to_wstring(info.fMDIApp) + L"," + ClassOf(info.hwndFrame) + L"," +
               std::to_wstring(info.cAccelEntries));
        if (frame) frame->Release();
        if (document) document->Release();
        inPlaceSite_ = inPlaceSite;

        // The class is registered on every activation; later attempts fail because the class
        // already exists, and CreateWindowExW uses the first registration. DefWindowProcW lives in
        // user32, so registering with the program's instance rather than the DLL's still works.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kControlWindowClass;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&windowClass);
        // A null position gives an empty window at 0,0. For example {10, 20, 330, 260} gives a 320
        // x 240 child at (10, 20) in the parent.
        const RECT at = position ? *position : RECT{};
        window_ =
            CreateWindowExW(0, kControlWindowClass, L"", WS_CHILD | WS_VISIBLE, at.left, at.top, at.right - at.left,
                            at.bottom - at.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        return S_OK;
    }

    // One table, built once and shared by every Control.
    static const void* const* BrowserVtable();

    ULONG references_ = 1;
    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    // Only the address of the Control under construction is stored here; it is not used until
    // later calls.
    EventPoint events_{this};
    HWND window_ = nullptr;
    BrowserFace face_{};
};

// Only IUnknown and IConnectionPoint are answered here; the container is reached through
// GetConnectionPointContainer.
HRESULT EventPoint::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IConnectionPoint)) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG EventPoint::AddRef() { return owner_->AddRef(); }
ULONG EventPoint::Release() { return owner_->Release(); }
// Hands out the owner's container face, AddRef'd by the owner's QueryInterface.
HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    return owner_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

// The result tells a sender whether a control existed: TRUE when the event went to FireEvent,
// FALSE when there is none. The length is in characters, so 38 bytes make 19 characters, and no
// terminator is needed.
LRESULT CALLBACK EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!eventSource) return FALSE;
        eventSource->FireEvent(data->dwData, std::wstring(static_cast<const wchar_t*>(data->lpData),
                                                          data->cbData / sizeof(wchar_t)));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The static handle limits this to one window per process. It is created on the thread that calls
// CreateInstance, so the test's WM_COPYDATA events run on that thread. If creation fails, the next
// CreateInstance tries again.
void EnsureEventWindow() {
    static HWND window = nullptr;
    if (window) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = EventWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kEventWindowClass;
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, kEventWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

// The face pointer is the address of a Control's face_, so its owner field leads back to the
// Control.
Control* OwnerOf(void* face) { return static_cast<BrowserFace*>(face)->owner; }

// Each face function takes the interface pointer as its first argument in place of this, matching
// how COM calls interface methods with STDMETHODCALLTYPE.
HRESULT STDMETHODCALLTYPE FaceQueryInterface(void* face, REFIID id, void** object) {
    return OwnerOf(face)->QueryInterface(id, object);
}
ULONG STDMETHODCALLTYPE FaceAddRef(void* face) { return OwnerOf(face)->AddRef(); }
ULONG STDMETHODCALLTYPE FaceRelease(void* face) { return OwnerOf(face)->Release(); }
HRESULT STDMETHODCALLTYPE FaceNavigate(void* face, BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                                       VARIANT* headers) {
    return OwnerOf(face)->Navigate(url, flags, target, postData, headers);
}
HRESULT STDMETHODCALLTYPE FaceStop(void* face) { return OwnerOf(face)->Stop(); }
HRESULT STDMETHODCALLTYPE FacePutSilent(void* face, VARIANT_BOOL silent) { return OwnerOf(face)->PutSilent(silent); }

// Any other slot: recorded, so that a call that lands in the wrong slot shows. (The callee's
// stack clean-up is wrong for calls with arguments; the record is what the test reads.)
template <int Slot>
HRESULT STDMETHODCALLTYPE FaceOtherSlot(void*) {
    Record(L"IWebBrowser2 slot " + std::to_wstring(Slot));
    return E_NOTIMPL;
}

// Expands into one FaceOtherSlot per index from 0 to 70, each knowing its own number; a call
// through slot 30 records "IWebBrowser2 slot 30".
template <size_t... Slots>
std::array<const void*, sizeof...(Slots)> OtherSlots(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&FaceOtherSlot<static_cast<int>(Slots)>)...};
}

// Every slot starts with its placeholder, and then the six real handlers overwrite slots 0 to 2,
// 11, 14 and 60. The lambda runs once, on the first call.
const void* const* Control::BrowserVtable() {
    static const std::array<const void*, kWebBrowserSlots> table = [] {
        std::array<const void*, kWebBrowserSlots> slots = OtherSlots(std::make_index_sequence<kWebBrowserSlots>());
        slots[0] = reinterpret_cast<const void*>(&FaceQueryInterface);
        slots[1] = reinterpret_cast<const void*>(&FaceAddRef);
        slots[2] = reinterpret_cast<const void*>(&FaceRelease);
        slots[kNavigateSlot] = reinterpret_cast<const void*>(&FaceNavigate);
        slots[kStopSlot] = reinterpret_cast<const void*>(&FaceStop);
        slots[kPutSilentSlot] = reinterpret_cast<const void*>(&FacePutSilent);
        return slots;
    }();
    return table.data();
}

// A single static instance whose AddRef and Release return fixed numbers and never delete, since
// it does not live on the heap.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The control is born with one reference and QueryInterface adds a second; the Release that
    // follows leaves the caller holding the only one. If the interface is unknown, that Release
    // brings the count to zero and the control is destroyed, logging "Released site=<null>".
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Record(L"CreateInstance");
        Record(FeatureStates());
        EnsureEventWindow();
        auto* control = new Control();
        const HRESULT result = control->QueryInterface(id, object);
        control->Release();
        return result;
    }
    // Locks are ignored; unloading depends only on liveObjects.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

// Answers only for CLSID_WebBrowser, with the static factory.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    DllGetClassObject(REFCLSID id, REFIID interfaceId, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(id, CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(interfaceId, object);
}

// S_OK only while no Control is alive.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return liveObjects == 0 ? S_OK : S_FALSE;
}
