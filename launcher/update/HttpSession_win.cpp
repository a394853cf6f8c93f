/*
 * Opens one WinHTTP session the first time Connect is called, then hands out a cached connection
 * handle for each host and port. OpenSession opens the session with the default proxy.
 * ApplyUserProxy then reads the current user's proxy settings and sets either a discovered proxy
 * or the user's named proxy, which may mean reopening the session. Last, TLS 1.2 is made the only
 * secure protocol. Connect holds the mutex while it opens the session and looks up the map, so
 * concurrent first calls share one session and one connection per key.
 */
#include "launcher/update/HttpSession_win.h"

#include "launcher/update/HttpDownload_win.h"

namespace {

const wchar_t kUserAgent[] = L"RYN Launcher/1.0";

struct UserProxyConfig {
    BOOL autoDetect = FALSE;
    UniqueGlobalString autoConfigUrl;
    UniqueGlobalString proxy;
    UniqueGlobalString proxyBypass;
};

bool ReadUserProxyConfig(UserProxyConfig& config) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG raw{};
    // If the settings cannot be read, ApplyUserProxy returns true and the session keeps the
    // default proxy it was opened with.
    if (!WinHttpGetIEProxyConfigForCurrentUser(&raw)) return false;
    config.autoDetect = raw.fAutoDetect;
    config.autoConfigUrl.reset(raw.lpszAutoConfigUrl);
    config.proxy.reset(raw.lpszProxy);
    config.proxyBypass.reset(raw.lpszProxyBypass);
    return true;
}

// Applies the user's proxy settings to the session: automatic discovery first, then the
// named proxy. A failed discovery is no error; only setting the proxy can fail.
bool ApplyUserProxy(UniqueInternetHandle& session, const std::wstring& url, std::wstring& error) {
    UserProxyConfig config;
    if (!ReadUserProxyConfig(config)) return true;

    WINHTTP_PROXY_INFO chosen{};
    bool haveProxy = false;
    // Declared outside the discovery block so the discovered strings stay alive until
    // WinHttpSetOption reads them through chosen, which only borrows the pointers.
    UniqueGlobalString discoveredProxy, discoveredBypass;
    // Discovery runs when auto-detect, a configuration script or both are set; both flags can go
    // into one lookup.
    if (config.autoDetect || config.autoConfigUrl.get()) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (config.autoDetect) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        if (config.autoConfigUrl.get()) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = config.autoConfigUrl.get();
        }
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO discovered{};
        // The lookup is made for this URL, because a script may choose a different proxy for each
        // address.
        const BOOL found = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &discovered);
        // The owners take the strings even when the lookup fails, so anything it filled in is
        // released.
        discoveredProxy.reset(discovered.lpszProxy);
        discoveredBypass.reset(discovered.lpszProxyBypass);
        if (found) {
            chosen = discovered;
            haveProxy = true;
        }
    }
    // The user's named proxy is the fallback, used only when discovery was not configured or found
    // nothing.
    if (!haveProxy && config.proxy.get()) {
        chosen.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        chosen.lpszProxy = config.proxy.get();
        chosen.lpszProxyBypass = config.proxyBypass.get();
        haveProxy = true;
    }
    if (!haveProxy) return true;
    // Reopening closes the old session handle. The proxy strings still belong to config or to the
    // discovered owners, so chosen stays valid for the call below.
    if (chosen.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && chosen.lpszProxy) {
        // Some WinHTTP implementations (Wine's among them) accept the proxy option on a
        // session but ignore it; a session opened with the named proxy uses it everywhere.
        session.reset(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, chosen.lpszProxy,
                                  chosen.lpszProxyBypass ? chosen.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) {
            error = FormatHttpApiError(L"WinHttpOpen", GetLastError());
            return false;
        }
    }
    // This also runs after a reopen, and it is the only step taken for a discovered result that is
    // not a named proxy.
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_PROXY, &chosen, sizeof(chosen))) {
        error = FormatHttpApiError(L"WinHttpSetOption(WINHTTP_OPTION_PROXY)", GetLastError());
        return false;
    }
    return true;
}

bool OpenSession(const std::wstring& url, UniqueInternetHandle& session, std::wstring& error) {
    // A session must exist before WinHttpGetProxyForUrl can run, so the session is opened with the
    // default proxy and adjusted afterwards.
    session.reset(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        error = FormatHttpApiError(L"WinHttpOpen", GetLastError());
        return false;
    }
    if (!ApplyUserProxy(session, url, error)) return false;
    // Only TLS 1.2 is enabled, so a server that offers only other versions fails the handshake.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
        error = FormatHttpApiError(L"WinHttpSetOption(WINHTTP_OPTION_SECURE_PROTOCOLS)", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

HttpSession& PatchServerSession() {
    // Never destroyed: a detached task may still use it while the process ends, and the
    // system closes its handles then.
    static HttpSession* const session = new HttpSession();
    return *session;
}

HINTERNET HttpSession::Connect(const std::wstring& url, const std::wstring& host, INTERNET_PORT port,
                               std::wstring& error, DWORD& apiCode) {
    // One lock covers both the session and the map, so two threads making their first request
    // cannot open two sessions or two handles for the same server.
    std::lock_guard<std::mutex> lock(mutex_);
    apiCode = 0;
    if (!session_) {
        UniqueInternetHandle opened;
        // A failed open leaves session_ empty, so the next call tries again. apiCode stays 0 here,
        // because OpenSession reports only a message.
        if (!OpenSession(url, opened, error)) return nullptr;
        session_ = std::move(opened);
    }
    // Host h on port 443 gives the key "h:443", so the same host on another port gets its own
    // handle.
    const std::wstring key = host + L":" + std::to_wstring(port);
    auto found = connections_.find(key);
    // The handle stays owned by connections_ and lives as long as the session object, so callers
    // must not close it.
    if (found != connections_.end()) return found->second.get();
    UniqueInternetHandle connection(WinHttpConnect(session_.get(), host.c_str(), port, 0));
    if (!connection) {
        apiCode = GetLastError();
        error = FormatHttpApiError(L"WinHttpConnect", apiCode);
        return nullptr;
    }
    return connections_.emplace(key, std::move(connection)).first->second.get();
}
