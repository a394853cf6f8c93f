// ryn_download_bench [--bare] URL TARGET: one download with its time, throughput and the
// process's peak memory, for comparison with curl on the same server (download_bench.sh).
// Without --bare it is the launcher's DownloadToFile, followed by the check the update
// worker makes when the version has a checksum list (the file's SHA-256, timed on its own);
// with --bare a bare WinHttpReadData loop into one fixed buffer, written to the file: the
// platform's own limit.
#include <windows.h>
#include <psapi.h>
#include <winhttp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Handles_win.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/update/ChecksumList.h"
#include "launcher/update/HttpDownload_win.h"

namespace {

// The same request as the launcher's (TLS 1.2, the secure flag for https), read with
// nothing else around it.
bool BareDownload(const std::wstring& url, const std::wstring& target, uint64_t& received, std::wstring& error) {
    // Fixed buffers that WinHttpCrackUrl copies the host and path into. The lengths below count
    // characters, so a longer host or path makes the crack fail and the URL is reported as
    // invalid.
    wchar_t host[256] = {};
    wchar_t path[2048] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        error = L"Invalid URL.";
        return false;
    }
    UniqueInternetHandle session(
        WinHttpOpen(L"RYN bench", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Limits the session to TLS 1.2, the same protocol as the launcher's request.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
    UniqueInternetHandle connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
    UniqueInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    // A null request, a failed send and a failed response wait share one error path, and the
    // message is formatted from GetLastError.
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        error = FormatHttpApiError(L"HTTP request", GetLastError());
        return false;
    }
    // CREATE_ALWAYS truncates an existing target, and a share mode of 0 keeps other processes from
    // opening it while it is written.
    UniqueFileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = L"Could not create " + target;
        return false;
    }
    // One 256 KiB buffer is reused for every read, so memory stays fixed whatever the download
    // size.
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        DWORD read = 0, written = 0;
        if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            error = FormatHttpApiError(L"WinHttpReadData", GetLastError());
            return false;
        }
        // A successful read of zero bytes marks the end of the response body.
        if (read == 0) return true;
        if (!WriteFile(file.get(), buffer.data(), read, &written, nullptr) || written != read) {
            error = L"Could not write " + target;
            return false;
        }
        // Adds to the caller's counter rather than setting it, so the caller must pass it in at
        // zero.
        received += read;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // --bare is recognised only as the first of exactly three arguments. In both forms the URL and
    // target are the last two arguments.
    const bool bare = argc == 4 && std::wstring(argv[1]) == L"--bare";
    if (argc != 3 && !bare) {
        std::fprintf(stderr, "usage: ryn_download_bench [--bare] URL TARGET\n");
        return 2;
    }
    const std::wstring url = argv[argc - 2], target = argv[argc - 1];
    uint64_t calls = 0, last = 0, total = 0;
    // DownloadToFile calls this with the bytes received so far and the announced size. calls
    // counts the chunks, and last ends at the total received, which is the byte count printed.
    DownloadProgress progress = [&](uint64_t received, uint64_t announced) {
        ++calls;
        last = received;
        total = announced;
    };
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::wstring error;
    // In bare mode BareDownload adds straight into last, and calls and total stay at 0.
    const bool ok = bare ? BareDownload(url, target, last, error) : DownloadToFile(url, target, progress, error);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "%s\n", Utf8FromWide(error).c_str());
        return 1;
    }
    // Elapsed ticks over ticks per second: 30,000,000 ticks at 10,000,000 per second is 3.000 s.
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    double checkSeconds = 0;
    if (!bare) {
        std::string digest;
        // The hash is timed apart from the download, so seconds and MiB/s cover the transfer
        // alone.
        QueryPerformanceCounter(&start);
        if (!FileSha256Hex(target, digest)) {
            std::fprintf(stderr, "could not hash the download\n");
            return 1;
        }
        QueryPerformanceCounter(&end);
        checkSeconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    // PeakPagefileUsage is the peak of committed private memory, printed as peak_private_MiB.
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    const double mib = 1024.0 * 1024.0;
    // MiB/s divides the bytes by 1,048,576 and then by the seconds: 104,857,600 bytes in 2 s
    // prints 50.0.
    std::printf("bytes=%llu seconds=%.3f MiB/s=%.1f check_seconds=%.3f peak_working_set_MiB=%.1f peak_private_MiB=%.1f "
                "chunks=%llu announced=%llu\n",
                static_cast<unsigned long long>(last), seconds, static_cast<double>(last) / mib / seconds, checkSeconds,
                static_cast<double>(memory.PeakWorkingSetSize) / mib, static_cast<double>(memory.PeakPagefileUsage) / mib,
                static_cast<unsigned long long>(calls), static_cast<unsigned long long>(total));
    return 0;
}
