#pragma once
// One WinHTTP session for a run of requests to the patch server, with one connection handle
// per server. Windows keeps connections alive only within one session handle, so an update
// that fetched every file through a session of its own paid a new TCP (and TLS) handshake
// per file; through one session the requests of a whole update share kept-alive
// connections. Every request still gets the user's proxy and TLS 1.2, as the session is
// opened with them, and every certificate is checked as before.
//
// Requests on different threads may share one session: opening the session and the
// connections is guarded, and WinHTTP allows requests of one connection on several threads.
#include <windows.h>
#include <winhttp.h>

#include <map>
#include <mutex>
#include <string>

#include "common/Handles_win.h"

class HttpSession {
public:
    HttpSession() = default;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // The connection handle for host and port, opening the session for url (with the user's
    // proxy settings for that address) on first use. Null with the message and the failed
    // call's error code in apiCode when the library refuses.
    HINTERNET Connect(const std::wstring& url, const std::wstring& host, INTERNET_PORT port, std::wstring& error,
                      DWORD& apiCode);

private:
    std::mutex mutex_;
    UniqueInternetHandle session_;
    // After the session: the connections close first.
    std::map<std::wstring, UniqueInternetHandle> connections_;
};

// The launcher's session to its patch server, shared by the version check and the update
// worker for the life of the process.
HttpSession& PatchServerSession();
