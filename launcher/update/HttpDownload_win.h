#pragma once
// The launcher's only network client: synchronous WinHTTP GET requests with the user's
// proxy settings and TLS 1.2, into memory or into a file.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <memory>

#include "common/Handles_win.h"
#include "launcher/update/HttpSession_win.h"

// One fetch: its request, and the session of its own when the caller gave none. Close()
// releases the request first.
struct HttpConnection {
    std::unique_ptr<HttpSession> ownSession;
    UniqueInternetHandle request;

    HttpConnection() = default;
    HttpConnection(HttpConnection&&) = default;
    HttpConnection& operator=(HttpConnection&&) = default;
    ~HttpConnection() { Close(); }
    void Close() {
        request.reset();
        ownSession.reset();
    }
};

// Bytes received and written so far, and the announced total (0 when unknown).
using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;

// Sends a GET for url and waits for the response headers. True when the final status is
// below 300 (redirections are followed by the library, except from HTTPS to plain HTTP);
// then the caller owns the open request. On failure every handle is closed and error holds
// the message. Every function here takes the session to send through (nullptr: a session
// of the request's own).
bool OpenHttpRequest(const std::wstring& url, HttpConnection& connection, std::wstring& error,
                     HttpSession* session = nullptr);

// The whole response body, byte for byte. For small files such as the download list: a
// body announced or found to be longer than maximumSize fails with "Response is too large."
// as soon as that is known, and bytes is left empty.
bool DownloadToMemory(const std::wstring& url, std::string& bytes, std::wstring& error,
                      size_t maximumSize = SIZE_MAX, HttpSession* session = nullptr);

// Why a request failed, where the server or the library said: the final status of 400 or
// more, or the failed library call's error code; zero for what it does not tell.
struct RequestFailure {
    DWORD httpStatus = 0;
    DWORD apiCode = 0;
    // The server does not have the file (404 or 410).
    bool MissingFile() const { return httpStatus == 404 || httpStatus == 410; }
};
// The same, telling failure apart by its kind.
bool DownloadToMemory(const std::wstring& url, std::string& bytes, std::wstring& error, size_t maximumSize,
                      RequestFailure& failure, HttpSession* session = nullptr);

// Called before the download waits to try again: the retry's number (1 to kDownloadRetries)
// and kDownloadRetries.
using DownloadRetryNotice = std::function<void(unsigned retry, unsigned retries)>;
constexpr unsigned kDownloadRetries = 3;

// Streams the response body into target, creating its folders. A download that breaks off
// (the connection fails, or the body ends short of the announced length) is tried again up
// to kDownloadRetries times, after 1, 2 and 4 seconds: from the bytes already on disk when
// the server answers a range request with 206 for the same whole length, else from the
// start; progress goes on from the bytes on disk. A status of 400 or more, an invalid URL or
// a refused certificate is not tried again. A body that is still short after the last try
// is an error and leaves no target file. A failure to create the folders is raised as
// std::filesystem::filesystem_error. With bodySha256, the SHA-256 of the file's bytes is
// taken while they are written (after a resume, the bytes kept on disk are read once) and
// stored there as lower-case hexadecimal digits, so that checking the file costs no
// second read.
bool DownloadToFile(const std::wstring& url, const std::wstring& target, const DownloadProgress& progress,
                    std::wstring& error, const DownloadRetryNotice& retrying = {}, HttpSession* session = nullptr,
                    std::string* bodySha256 = nullptr);

// operation + " failed (0x%08lX)" and, when the system has a text for the code, ": " + text.
std::wstring FormatHttpApiError(const std::wstring& operation, DWORD code);
