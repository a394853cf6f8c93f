#include "launcher/web/LegacyBrowserEvents_win.h"

#include <exdisp.h>
#include <exdispid.h>

#include <string>

#include "launcher/web/DefaultBrowser_win.h"
#include "launcher/web/LinkPolicy.h"

namespace {

// The argument at position (counted from the first in the event's signature); events pass
// their arguments in reverse order. Null when the event carries fewer.
VARIANT* Argument(DISPPARAMS* parameters, UINT position) {
    if (!parameters || !parameters->rgvarg || position >= parameters->cArgs) return nullptr;
    return &parameters->rgvarg[parameters->cArgs - 1 - position];
}

// A VARIANT_BOOL* argument, such as the events' Cancel.
VARIANT_BOOL* BoolReference(VARIANT* argument) {
    if (!argument || argument->vt != (VT_BYREF | VT_BOOL)) return nullptr;
    return argument->pboolVal;
}

// A string argument, directly or by reference to a VARIANT holding it.
std::wstring Text(const VARIANT* argument) {
    if (argument && argument->vt == (VT_BYREF | VT_VARIANT)) argument = argument->pvarVal;
    if (!argument || argument->vt != VT_BSTR || !argument->bstrVal) return L"";
    return std::wstring(argument->bstrVal, SysStringLen(argument->bstrVal));
}

void Cancel(VARIANT_BOOL* cancel) {
    if (cancel) *cancel = VARIANT_TRUE;
}

}  // namespace

HRESULT LegacyBrowserEvents::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, DIID_DWebBrowserEvents2)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG LegacyBrowserEvents::AddRef() { return ++references_; }

ULONG LegacyBrowserEvents::Release() {
    const ULONG count = --references_;
    if (count == 0) delete this;
    return count;
}

HRESULT LegacyBrowserEvents::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT LegacyBrowserEvents::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT LegacyBrowserEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT LegacyBrowserEvents::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                    UINT*) {
    switch (member) {
        case DISPID_BEFORENAVIGATE2: {
            // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
            VARIANT_BOOL* cancel = BoolReference(Argument(parameters, 6));
            if (!IsWebAddress(Text(Argument(parameters, 1)))) Cancel(cancel);
            break;
        }
        case DISPID_NEWWINDOW3: {
            // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
            Cancel(BoolReference(Argument(parameters, 1)));
            OpenInDefaultBrowser(Text(Argument(parameters, 4)));
            break;
        }
        case DISPID_NEWWINDOW2:
            // (ppDisp, Cancel): no address to hand on; systems with NewWindow3 send that too.
            Cancel(BoolReference(Argument(parameters, 1)));
            break;
        default:
            break;
    }
    return S_OK;
}
