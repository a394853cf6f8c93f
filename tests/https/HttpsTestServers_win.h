#pragma once
// The HTTPS tests' servers, started by the CTest fixture https_servers (tests/https/
// test-servers): Debian's nginx on loopback with one server per certificate case, all
// serving the same version folders below /ryn/, and its access log. The test certificate
// authority is trusted in the test Wine prefix by the fixture https_trust.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"

#if !defined(RYN_TEST_HTTPS_PORT) || !defined(RYN_TEST_HTTPS_FOLDER)
#error "RYN_TEST_HTTPS_PORT and RYN_TEST_HTTPS_FOLDER come from tests/CMakeLists.txt"
#endif

namespace https_test {

// The nginx servers, by their offset from RYN_TEST_HTTPS_PORT (tests/https/test_servers.conf).
enum class Server : uint16_t {
    Trusted = 1,     // the test authority's certificate for localhost
    Expired = 2,     // the same names, valid only in the past
    OtherHost = 3,   // the test authority's certificate for another host name
    SelfSigned = 4,  // for localhost, signed by itself
    OldTls = 5,      // the trusted certificate, TLS 1.0 and 1.1 only
    Plain = 6,       // plain HTTP
};

// The port of the launcher's patch server in the HTTPS tests (ryn_launcher_https): the
// tests' relay, which passes each connection on to one of the servers.
inline uint16_t LauncherPort() { return RYN_TEST_HTTPS_PORT; }
inline uint16_t Port(Server server) { return static_cast<uint16_t>(RYN_TEST_HTTPS_PORT + static_cast<uint16_t>(server)); }

// Names the host as "localhost": Wine's certificate check does not match an IP address
// against the certificate's IP entries.
inline std::wstring Url(Server server, const std::string& path) {
    return (server == Server::Plain ? L"http://localhost:" : L"https://localhost:") + std::to_wstring(Port(server)) +
           WideFromUtf8(path);
}

inline std::wstring ServerFolder() { return WideFromUtf8(RYN_TEST_HTTPS_FOLDER); }

// The version folders every server answers below /ryn/, emptied when a test begins and ends.
class ServedVersions {
public:
    ServedVersions() { Clear(); }
    ~ServedVersions() { Clear(); }
    ServedVersions(const ServedVersions&) = delete;
    ServedVersions& operator=(const ServedVersions&) = delete;

    // The file's path on disk; relative uses "/" or "\".
    std::wstring Path(int version, const std::string& relative) const {
        std::wstring name = std::to_wstring(version) + L"\\" + WideFromUtf8(relative);
        for (wchar_t& c : name) {
            if (c == L'/') c = L'\\';
        }
        return JoinPath(Root(), name);
    }
    // Writes the file (world-readable, as nginx's workers need), creating its folders.
    void File(int version, const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path(Path(version, relative));
        std::filesystem::create_directories(path.parent_path());
        WriteFileBytes(path.wstring(), bytes.data(), bytes.size());
    }
    void List(int version, const std::vector<std::string>& entries) const {
        std::string text;
        for (const std::string& entry : entries) text += entry + "\r\n";
        File(version, "dl_list.txt", text);
    }

private:
    static std::wstring Root() { return JoinPath(ServerFolder(), L"www\\ryn"); }
    static void Clear() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Root(), ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
};

// nginx's access log from the moment of construction on; one line per request:
// PORT "GET /path HTTP/1.1" STATUS BYTES TLS-PROTOCOL.
class AccessLog {
public:
    AccessLog() {
        std::vector<uint8_t> bytes;
        if (ReadFileBytes(File(), bytes)) start_ = bytes.size();
    }

    std::vector<std::string> Lines() const {
        std::vector<uint8_t> bytes;
        std::vector<std::string> lines;
        if (!ReadFileBytes(File(), bytes) || bytes.size() < start_) return lines;
        std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start_), bytes.end());
        size_t begin = 0;
        for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
            lines.push_back(text.substr(begin, end - begin));
        }
        return lines;
    }
    // Requests of the server for path, answered with status, over protocol ("-" for plain HTTP).
    size_t Count(Server server, const std::string& path, int status, const std::string& protocol) const {
        const std::string expected = std::to_string(Port(server)) + " \"GET " + path + " HTTP/1.1\" " +
                                     std::to_string(status) + " ";
        size_t count = 0;
        for (const std::string& line : Lines()) {
            count += line.compare(0, expected.size(), expected) == 0 && line.size() > protocol.size() &&
                     line.compare(line.size() - protocol.size(), protocol.size(), protocol) == 0;
        }
        return count;
    }
    // nginx writes a line once it has answered: waits (bounded) until count lines are there.
    bool WaitFor(Server server, const std::string& path, int status, const std::string& protocol, size_t count,
                 DWORD timeout = 10000) const {
        const DWORD start = GetTickCount();
        while (Count(server, path, status, protocol) < count) {
            if (GetTickCount() - start > timeout) return false;
            Sleep(50);
        }
        return true;
    }

private:
    static std::wstring File() { return JoinPath(ServerFolder(), L"nginx\\access.log"); }
    size_t start_ = 0;
};

// WinHTTP's codes for a server certificate it refused. Windows reports a certificate
// problem of a synchronous request as SECURE_FAILURE; Wine as SECURE_CHANNEL_ERROR; the
// others name the problem.
inline bool IsCertificateError(DWORD code) {
    switch (code) {
        case 12175:  // ERROR_WINHTTP_SECURE_FAILURE
        case 12157:  // ERROR_WINHTTP_SECURE_CHANNEL_ERROR
        case 12037:  // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
        case 12038:  // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
        case 12045:  // ERROR_WINHTTP_SECURE_INVALID_CA
        case 12169:  // ERROR_WINHTTP_SECURE_INVALID_CERT
            return true;
        default:
            return false;
    }
}

// The code in "HTTP request failed (0x%08lX)...", or 0 when the text is not such a message.
inline DWORD RequestErrorCode(const std::wstring& message) {
    const std::wstring prefix = L"HTTP request failed (0x";
    const size_t at = message.find(prefix);
    if (at == std::wstring::npos || message.size() < at + prefix.size() + 9) return 0;
    const std::wstring hex = message.substr(at + prefix.size(), 8);
    if (message[at + prefix.size() + 8] != L')' || hex.find_first_not_of(L"0123456789ABCDEF") != std::wstring::npos) {
        return 0;
    }
    return static_cast<DWORD>(std::wcstoul(hex.c_str(), nullptr, 16));
}

}  // namespace https_test
