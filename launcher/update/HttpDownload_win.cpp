#include "launcher/update/HttpDownload_win.h"

#include <cwchar>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "common/Sha256Stream.h"
#include "launcher/update/UpdatePaths.h"

namespace {

const wchar_t kResponseTooLarge[] = L"Response is too large.";
// The URL parser's buffers; a longer host or path makes the URL invalid.
constexpr DWORD kHostNameCapacity = 256;
constexpr DWORD kUrlPathCapacity = 2048;
constexpr DWORD kMessageCapacity = 512;

// Creates the target's folders; the only failure that leaves the download as an exception.
void CreateParentFolders(const std::wstring& target) {
    const std::wstring parent = ParentPath(target);
    if (parent.empty()) return;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(parent), failure);
    if (failure) throw std::filesystem::filesystem_error("create_directories", std::filesystem::path(parent), failure);
}

bool WriteAll(HANDLE file, const uint8_t* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

std::wstring FormatHttpApiError(const std::wstring& operation, DWORD code) {
    wchar_t text[kMessageCapacity] = {};
    DWORD length = 0;
    if (HMODULE module = GetModuleHandleW(L"winhttp.dll")) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, text,
                                kMessageCapacity, nullptr);
    }
    if (length == 0) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                kMessageCapacity, nullptr);
    }
    std::wstring message(text, length < kMessageCapacity ? length : 0);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    wchar_t hex[16] = {};
    swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    std::wstring result = operation + L" failed (" + hex + L")";
    if (!message.empty()) result += L": " + message;
    return result;
}

namespace {

// Sends a GET and waits for the answer; on failure, failure tells how, for the caller that
// decides whether to try again.
bool OpenRequest(const std::wstring& url, const std::wstring& headers, HttpSession* session,
                 HttpConnection& connection, std::wstring& error, RequestFailure& failure) {
    connection.Close();
    failure = RequestFailure{};
    wchar_t host[kHostNameCapacity] = {};
    wchar_t path[kUrlPathCapacity] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostNameCapacity;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kUrlPathCapacity;
    if (url.size() > std::numeric_limits<DWORD>::max() ||
        !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        error = L"Invalid URL.";
        return false;
    }

    HttpConnection opened;
    if (!session) {
        opened.ownSession = std::make_unique<HttpSession>();
        session = opened.ownSession.get();
    }
    HINTERNET server = session->Connect(url, host, parts.nPort, error, failure.apiCode);
    if (!server) return false;
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    opened.request.reset(WinHttpOpenRequest(server, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!opened.request) {
        error = FormatHttpApiError(L"WinHttpOpenRequest", GetLastError());
        return false;
    }
    const wchar_t* extra = headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str();
    const DWORD extraLength = headers.empty() ? 0 : static_cast<DWORD>(-1);
    if (!WinHttpSendRequest(opened.request.get(), extra, extraLength, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(opened.request.get(), nullptr)) {
        failure.apiCode = GetLastError();
        error = FormatHttpApiError(L"HTTP request", failure.apiCode);
        return false;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(opened.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        error = FormatHttpApiError(L"WinHttpQueryHeaders", GetLastError());
        return false;
    }
    // The library follows redirections itself; one that arrives here was refused (an HTTPS
    // request sent on to plain HTTP) or is of a kind it never follows, and its body is not
    // the file that was asked for.
    if (status >= 300) {
        failure.httpStatus = status;
        error = L"HTTP status " + std::to_wstring(status) + L".";
        return false;
    }
    connection = std::move(opened);
    return true;
}

}  // namespace

bool OpenHttpRequest(const std::wstring& url, HttpConnection& connection, std::wstring& error,
                     HttpSession* session) {
    RequestFailure ignored;
    return OpenRequest(url, L"", session, connection, error, ignored);
}

bool DownloadToMemory(const std::wstring& url, std::string& bytes, std::wstring& error, size_t maximumSize,
                      HttpSession* session) {
    RequestFailure ignored;
    return DownloadToMemory(url, bytes, error, maximumSize, ignored, session);
}

bool DownloadToMemory(const std::wstring& url, std::string& bytes, std::wstring& error, size_t maximumSize,
                      RequestFailure& failure, HttpSession* session) {
    bytes.clear();
    HttpConnection connection;
    if (!OpenRequest(url, L"", session, connection, error, failure)) return false;
    DWORD announced = 0;
    DWORD size = sizeof(announced);
    if (WinHttpQueryHeaders(connection.request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
        announced > maximumSize) {
        error = kResponseTooLarge;
        return false;
    }
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(connection.request.get(), &available)) {
            error = FormatHttpApiError(L"WinHttpQueryDataAvailable", GetLastError());
            return false;
        }
        if (available == 0) break;
        std::vector<char> buffer(available);
        DWORD read = 0;
        if (!WinHttpReadData(connection.request.get(), buffer.data(), available, &read)) {
            error = FormatHttpApiError(L"WinHttpReadData", GetLastError());
            return false;
        }
        if (read > maximumSize - bytes.size()) {
            bytes.clear();
            error = kResponseTooLarge;
            return false;
        }
        bytes.append(buffer.data(), read);
    }
    return true;
}

namespace {

// The waits before the second, third and fourth try of a download that broke off.
constexpr DWORD kRetryDelays[kDownloadRetries] = {1000, 2000, 4000};

// Failures of the connection itself, which a later try may not meet; a status, a URL or a
// certificate the server presents is a definite answer instead.
bool IsConnectionFailure(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return true;
        default:
            return false;
    }
}

enum class Attempt { Complete, BrokenOff, Failed };

// The state of one file's download across its tries.
struct FileDownload {
    const std::wstring& url;
    const std::wstring& target;
    const DownloadProgress& progress;
    HttpSession* session = nullptr;
    // The digest of the received bytes, when the caller wants one. A resumed body continues
    // it: the bytes kept on disk are exactly those that went through it.
    std::unique_ptr<Sha256Stream> hash;
    uint64_t received = 0;  // bytes of the body in the target file
    DWORD total = 0;        // the whole body's announced length; 0 when unknown
    bool lengthMismatch = false;  // the last try ended with other than the announced length
};

DWORD QueryNumber(HINTERNET request, DWORD query) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (!WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return 0;
    }
    return value;
}

// A 206 answer continues the body at the bytes on disk when its range starts there and the
// whole length is the one announced before ("bytes FIRST-LAST/TOTAL").
bool ContinuesAt(HINTERNET request, uint64_t received, DWORD total) {
    wchar_t range[128] = {};
    DWORD size = sizeof(range) - sizeof(wchar_t);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_RANGE, WINHTTP_HEADER_NAME_BY_INDEX, range, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return false;
    }
    unsigned long long first = 0, last = 0, whole = 0;
    wchar_t unit[8] = {};
    if (swscanf(range, L"%7ls %llu-%llu/%llu", unit, &first, &last, &whole) != 4) return false;
    return std::wstring(unit) == L"bytes" && first == received && whole == total && last + 1 == whole;
}

// The target file: created empty for a whole body, or cut to the bytes on disk for a body
// that continues them.
bool OpenTarget(const FileDownload& download, bool append, UniqueFileHandle& file, std::wstring& error) {
    file.reset(CreateFileW(download.target.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = L"Could not create download target.";
        return false;
    }
    if (append) {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(download.received);
        if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
            error = L"Could not write downloaded data.";
            return false;
        }
    }
    return true;
}

// Writes the body to the file as it arrives, telling the progress after every chunk.
Attempt ReceiveBody(HINTERNET request, HANDLE file, FileDownload& download, std::wstring& error) {
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            error = FormatHttpApiError(L"WinHttpQueryDataAvailable", GetLastError());
            return Attempt::BrokenOff;
        }
        if (available == 0) return Attempt::Complete;
        // One buffer per chunk: the body is never held in memory as a whole.
        std::vector<uint8_t> buffer(available);
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data(), available, &read)) {
            error = FormatHttpApiError(L"WinHttpReadData", GetLastError());
            return Attempt::BrokenOff;
        }
        if (read == 0) {
            error = L"Download ended unexpectedly.";
            return Attempt::BrokenOff;
        }
        if (!WriteAll(file, buffer.data(), read)) {
            error = L"Could not write downloaded data.";
            return Attempt::Failed;
        }
        if (download.hash) download.hash->Update(buffer.data(), read);
        download.received += read;
        if (download.progress) download.progress(download.received, download.total);
    }
}

// A body shorter than announced broke off and a later try may bring the rest; a longer one
// is a failure.
Attempt CheckReceivedLength(FileDownload& download, std::wstring& error) {
    if (download.total == 0 || download.received == download.total) return Attempt::Complete;
    download.lengthMismatch = true;
    error = L"Download was incomplete (" + std::to_wstring(download.received) + L"/" + std::to_wstring(download.total) +
            L" bytes).";
    return download.received < download.total ? Attempt::BrokenOff : Attempt::Failed;
}

// One request for the body: from the start, or, when bytes of it are on disk and its length
// is known, from there on with a range request.
Attempt TryDownload(FileDownload& download, std::wstring& error) {
    download.lengthMismatch = false;
    const bool resuming = download.received > 0 && download.total != 0;
    const std::wstring headers =
        resuming ? L"Range: bytes=" + std::to_wstring(download.received) + L"-" : std::wstring();
    HttpConnection connection;
    RequestFailure failure;
    if (!OpenRequest(download.url, headers, download.session, connection, error, failure)) {
        if (resuming && failure.httpStatus == 416) {
            // The server disagrees about the bytes on disk: start over.
            download.received = 0;
            return Attempt::BrokenOff;
        }
        return IsConnectionFailure(failure.apiCode) ? Attempt::BrokenOff : Attempt::Failed;
    }
    // The folders are made only once the server has answered: a refused request creates nothing.
    CreateParentFolders(download.target);

    bool append = false;
    if (resuming) {
        const DWORD status = QueryNumber(connection.request.get(), WINHTTP_QUERY_STATUS_CODE);
        if (status == 206) {
            if (!ContinuesAt(connection.request.get(), download.received, download.total)) {
                // Another file or another range: fetch the whole file again.
                download.received = 0;
                return TryDownload(download, error);
            }
            append = true;
        }
    }
    if (!append) {
        download.received = 0;
        download.total = QueryNumber(connection.request.get(), WINHTTP_QUERY_CONTENT_LENGTH);
        if (download.hash) download.hash = std::make_unique<Sha256Stream>();
    }

    UniqueFileHandle file;
    if (!OpenTarget(download, append, file, error)) return Attempt::Failed;
    const Attempt received = ReceiveBody(connection.request.get(), file.get(), download, error);
    if (received != Attempt::Complete) return received;
    connection.Close();
    if (!CloseHandle(file.release())) {
        error = L"Could not finish writing download target.";
        return Attempt::Failed;
    }
    return CheckReceivedLength(download, error);
}

}  // namespace

bool DownloadToFile(const std::wstring& url, const std::wstring& target, const DownloadProgress& progress,
                    std::wstring& error, const DownloadRetryNotice& retrying, HttpSession* session,
                    std::string* bodySha256) {
    FileDownload download{url, target, progress, session};
    if (bodySha256) download.hash = std::make_unique<Sha256Stream>();
    for (unsigned retry = 0;; ++retry) {
        const Attempt attempt = TryDownload(download, error);
        if (attempt == Attempt::Complete) {
            if (bodySha256 && !download.hash->Finish(*bodySha256)) {
                error = L"Could not write downloaded data.";
                return false;
            }
            return true;
        }
        if (attempt == Attempt::BrokenOff && retry < kDownloadRetries) {
            if (retrying) retrying(retry + 1, kDownloadRetries);
            Sleep(kRetryDelays[retry]);
            continue;
        }
        // A body of the wrong length leaves no file behind; other failures leave what was written.
        if (download.lengthMismatch) DeleteFileW(target.c_str());
        return false;
    }
}
