#pragma once
// The legacy browser control's event sink (DWebBrowserEvents2). The control embeds the page
// with none of a browser's own protections, so the sink keeps it a news panel: a navigation to
// anything but an http or https address is cancelled, and a new window is cancelled in the
// control and its address opened in the default browser (DefaultBrowser_win.h). Web links in
// the page itself keep navigating inside the panel.
#include <windows.h>

#include <oaidl.h>

class LegacyBrowserEvents final : public IDispatch {
public:
    LegacyBrowserEvents() = default;
    LegacyBrowserEvents(const LegacyBrowserEvents&) = delete;
    LegacyBrowserEvents& operator=(const LegacyBrowserEvents&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* identifiers) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

private:
    ~LegacyBrowserEvents() = default;

    ULONG references_ = 1;
};
