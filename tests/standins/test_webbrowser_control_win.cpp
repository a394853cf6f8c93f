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
#include <windows.h>

#include <exdisp.h>
#include <ole2.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/standins/StandinLog_win.h"

namespace {

constexpr int kWebBrowserSlots = 71;
constexpr int kNavigateSlot = 11;
constexpr int kStopSlot = 14;
constexpr int kPutSilentSlot = 60;
const wchar_t kControlWindowClass[] = L"RynTestBrowserControl";

LONG liveObjects = 0;

void Record(const std::wstring& line) {
    standin::AppendLine(standin::EnvironmentValue(L"RYN_TEST_WEBBROWSER_LOG"), line);
}

std::wstring RectText(const RECT& rect) {
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom);
}

std::wstring ClassOf(HWND window) {
    if (!window) return L"<null>";
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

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
    const void* const* vtable;
    Control* owner;
};

class Control final : public IOleObject, public IPersistStorage, public IOleInPlaceObject {
public:
    Control() {
        InterlockedIncrement(&liveObjects);
        face_.owner = this;
        face_.vtable = BrowserVtable();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IOleObject)) {
            *object = static_cast<IOleObject*>(this);
        } else if (IsEqualIID(id, IID_IPersistStorage) || IsEqualIID(id, IID_IPersist)) {
            *object = static_cast<IPersistStorage*>(this);
        } else if (IsEqualIID(id, IID_IOleInPlaceObject) || IsEqualIID(id, IID_IOleWindow)) {
            *object = static_cast<IOleInPlaceObject*>(this);
        } else if (IsEqualIID(id, IID_IWebBrowser2)) {
            *object = &face_;
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --references_;
        if (count == 0) {
            Record(L"Released site=" + std::wstring(site_ ? L"held" : L"<null>"));
            if (site_) site_->Release();
            if (window_) DestroyWindow(window_);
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
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override {
        Record(L"SetObjectRects " + (position ? RectText(*position) : L"<null>") + L" " +
               (clip ? RectText(*clip) : L"<null>"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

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
    HRESULT PutSilent(VARIANT_BOOL silent) {
        Record(L"put_Silent " + std::to_wstring(silent));
        return S_OK;
    }

private:
    ~Control() = default;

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

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kControlWindowClass;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&windowClass);
        const RECT at = position ? *position : RECT{};
        window_ =
            CreateWindowExW(0, kControlWindowClass, L"", WS_CHILD | WS_VISIBLE, at.left, at.top, at.right - at.left,
                            at.bottom - at.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        return S_OK;
    }

    static const void* const* BrowserVtable();

    ULONG references_ = 1;
    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    HWND window_ = nullptr;
    BrowserFace face_{};
};

Control* OwnerOf(void* face) { return static_cast<BrowserFace*>(face)->owner; }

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

template <size_t... Slots>
std::array<const void*, sizeof...(Slots)> OtherSlots(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&FaceOtherSlot<static_cast<int>(Slots)>)...};
}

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
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Record(L"CreateInstance");
        auto* control = new Control();
        const HRESULT result = control->QueryInterface(id, object);
        control->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    DllGetClassObject(REFCLSID id, REFIID interfaceId, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(id, CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(interfaceId, object);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return liveObjects == 0 ? S_OK : S_FALSE;
}
