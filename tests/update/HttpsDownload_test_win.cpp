// Downloads over HTTPS from Debian's nginx with the test certificate authority (tests/https):
// which servers the launcher's HTTP client accepts, and that the proxy settings still apply.
#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/update/HttpDownload_win.h"
#include "tests/https/HttpsTestServers_win.h"
#include "tests/support/TcpRelay_win.h"
#include "tests/support/TempFolder.h"
#include "tests/update/UserProxySettings_win.h"

namespace {

using https_test::Server;

std::string Narrow(const std::wstring& text) { return Utf8FromWide(text); }

const char kFile[] = "/ryn/125/patches/0001.npatch";
const std::string kContent = std::string("TALOPATCH1") + std::string(100000, 'c');

class HttpsDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { versions_.File(125, "patches/0001.npatch", kContent); }

    // A fetch that the server's certificate or protocol must stop before any request is made:
    // no file, no folder, the certificate error of the request, nothing in nginx's log.
    void ExpectRefused(Server server, bool certificate) {
        std::wstring error;
        const std::wstring target = folder_.File(L"patches\\0001.npatch");
        EXPECT_FALSE(DownloadToFile(https_test::Url(server, kFile), target, {}, error));
        EXPECT_EQ(error.rfind(L"HTTP request failed (0x", 0), 0u) << Narrow(error);
        const DWORD code = https_test::RequestErrorCode(error);
        if (certificate) {
            EXPECT_TRUE(https_test::IsCertificateError(code)) << Narrow(error);
        }
        EXPECT_FALSE(PathExists(folder_.File(L"patches")));
        std::string bytes;
        error.clear();
        EXPECT_FALSE(DownloadToMemory(https_test::Url(server, "/ryn/125/dl_list.txt"), bytes, error));
        EXPECT_EQ(error.rfind(L"HTTP request failed (0x", 0), 0u) << Narrow(error);
        for (const std::string& line : log_.Lines()) {
            EXPECT_NE(line.rfind(std::to_string(https_test::Port(server)) + " \"GET", 0), 0u) << line;
        }
    }

    https_test::ServedVersions versions_;
    https_test::AccessLog log_;
    TempFolder folder_;
};

struct HttpsServerCase {
    const char* name;
    Server server;
    bool accepted;
};

class HttpsServerCertificate : public HttpsDownloadTest, public ::testing::WithParamInterface<HttpsServerCase> {};

TEST_P(HttpsServerCertificate, OnlyATrustedCertificateForTheHostIsAccepted) {
    const HttpsServerCase& c = GetParam();
    if (!c.accepted) {
        ExpectRefused(c.server, true);
        return;
    }
    std::wstring error;
    ASSERT_TRUE(DownloadToFile(https_test::Url(c.server, kFile), folder_.File(L"0001.npatch"), {}, error))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"0001.npatch"), kContent);
    // The request reached nginx over TLS 1.2, the only version the launcher allows.
    EXPECT_TRUE(log_.WaitFor(c.server, kFile, 200, "TLSv1.2", 1));
}

INSTANTIATE_TEST_SUITE_P(Servers, HttpsServerCertificate,
                         ::testing::Values(HttpsServerCase{"Trusted", Server::Trusted, true},
                                           HttpsServerCase{"Expired", Server::Expired, false},
                                           HttpsServerCase{"OtherHost", Server::OtherHost, false},
                                           HttpsServerCase{"SelfSigned", Server::SelfSigned, false}),
                         [](const ::testing::TestParamInfo<HttpsServerCase>& info) { return info.param.name; });

// The same request made with TLS 1.0 and 1.1 allowed: what the server itself accepts.
DWORD FetchWithOldTls(const std::wstring& host, uint16_t port, const std::wstring& path, DWORD& status) {
    UniqueInternetHandle session(WinHttpOpen(L"RYN test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0));
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
    if (!session || !WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
        return GetLastError();
    }
    UniqueInternetHandle connection(WinHttpConnect(session.get(), host.c_str(), port, 0));
    UniqueInternetHandle request(connection ? WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                                 WINHTTP_FLAG_SECURE)
                                            : nullptr);
    DWORD size = sizeof(status);
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr) ||
        !WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return GetLastError();
    }
    return 0;
}

TEST_F(HttpsDownloadTest, HttpsServerOfferingOnlyTls10And11IsRefused) {
    ExpectRefused(Server::OldTls, false);
    // The refusal is the launcher's: the server does answer a client that allows TLS 1.0.
    DWORD status = 0;
    EXPECT_EQ(FetchWithOldTls(L"localhost", https_test::Port(Server::OldTls), WideFromUtf8(kFile), status), 0u);
    EXPECT_EQ(status, 200u);
    EXPECT_TRUE(log_.WaitFor(Server::OldTls, kFile, 200, "TLSv1.1", 1) ||
                log_.WaitFor(Server::OldTls, kFile, 200, "TLSv1", 1, 1000));
}

TEST_F(HttpsDownloadTest, HttpsRedirectionIsFollowedOnlyWithinHttps) {
    std::wstring error;
    ASSERT_TRUE(DownloadToFile(https_test::Url(Server::Trusted, "/moved/125/patches/0001.npatch"),
                               folder_.File(L"moved.npatch"), {}, error))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"moved.npatch"), kContent);

    // Down to plain HTTP: Windows hands the redirection back unfollowed, Wine fails the
    // request; either way nothing is fetched over plain HTTP and nothing is written.
    error.clear();
    EXPECT_FALSE(DownloadToFile(https_test::Url(Server::Trusted, "/to-plain-http/125/patches/0001.npatch"),
                                folder_.File(L"plain\\0001.npatch"), {}, error));
    EXPECT_TRUE(error == L"HTTP status 302." || https_test::RequestErrorCode(error) == ERROR_WINHTTP_REDIRECT_FAILED)
        << Narrow(error);
    EXPECT_FALSE(PathExists(folder_.File(L"plain")));
    EXPECT_TRUE(log_.WaitFor(Server::Trusted, "/to-plain-http/125/patches/0001.npatch", 302, "TLSv1.2", 1));
    EXPECT_EQ(log_.Count(Server::Plain, kFile, 200, "-"), 0u);
    // The plain server is there: the redirection's target would have answered.
    std::string bytes;
    ASSERT_TRUE(DownloadToMemory(https_test::Url(Server::Plain, kFile), bytes, error)) << Narrow(error);
    EXPECT_EQ(bytes, kContent);
}

TEST_F(HttpsDownloadTest, HttpsThroughTheUsersProxyTunnelsWithConnect) {
    testrelay::TcpRelay proxy(0, testrelay::TcpRelay::Mode::ConnectProxy);
    ASSERT_TRUE(proxy.Started());
    UserProxySettings settings;
    ASSERT_TRUE(settings.Set(UserProxySettings::kDirect | UserProxySettings::kNamedProxy,
                             "127.0.0.1:" + std::to_string(proxy.Port()), "", ""));
    std::string bytes;
    std::wstring error;
    ASSERT_TRUE(DownloadToMemory(https_test::Url(Server::Trusted, kFile), bytes, error)) << Narrow(error);
    EXPECT_EQ(bytes, kContent);
    const std::vector<std::string> requests = proxy.ConnectRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string host = "localhost:" + std::to_string(https_test::Port(Server::Trusted));
    EXPECT_EQ(requests[0], "CONNECT " + host + " HTTP/1.1");
    // Inside the tunnel Windows names the path, Wine the whole URL.
    const std::string url = "https://" + host + kFile;
    EXPECT_TRUE(log_.WaitFor(Server::Trusted, kFile, 200, "TLSv1.2", 1, 2000) ||
                log_.WaitFor(Server::Trusted, url, 200, "TLSv1.2", 1));

    // Through the tunnel the certificate is still checked.
    error.clear();
    EXPECT_FALSE(DownloadToMemory(https_test::Url(Server::SelfSigned, kFile), bytes, error));
    EXPECT_TRUE(https_test::IsCertificateError(https_test::RequestErrorCode(error))) << Narrow(error);
    EXPECT_EQ(proxy.ConnectRequests().size(), 2u);
}

}  // namespace
