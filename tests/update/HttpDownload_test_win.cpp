/*
 * Tests the launcher's download functions, DownloadToMemory and DownloadToFile, against a local
 * TestHttpServer that records every request it receives. The tests cover byte-exact bodies, the
 * size limit, URL checks, status handling, redirections, progress reports, resuming a cut-off
 * body, creating target folders, and the user's proxy settings. Each test registers routes or a
 * handler first, then downloads, and finally reads server_.Requests() to see what was actually
 * sent. BrokenBodyServer takes over "/file" with a call-counting handler. ProxyDownloadTest adds a
 * second server that plays the proxy and points the user's settings at it through
 * UserProxySettings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Sha256Stream.h"
#include "launcher/update/HttpDownload_win.h"
#include "tests/support/TempFolder.h"
#include "tests/update/TestHttpServer_win.h"
#include "tests/update/UserProxySettings_win.h"

namespace {

using testhttp::Response;
using testhttp::TestHttpServer;

// Converts each wide character to a char one for one, so only ASCII text comes through unchanged;
// it is used to print error texts in assertion messages and in Fetch's result.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Only the body is set; status, headers and the length fields keep whatever defaults Response
// gives them.
Response Body(const std::string& body) {
    Response response;
    response.body = body;
    return response;
}

// Keeps each (received, total) pair a download reports, in the order of the calls.
struct ProgressLog {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // The lambda captures this, so the ProgressLog must outlive every download it is handed to.
    DownloadProgress Callable() {
        return [this](uint64_t received, uint64_t total) { calls.emplace_back(received, total); };
    }
};

class HttpDownloadTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test at once if the server could not start listening.
    void SetUp() override { ASSERT_TRUE(server_.Started()); }
    TestHttpServer server_;
    TempFolder folder_;
};

TEST_F(HttpDownloadTest, MemoryDownloadKeepsEveryByte) {
    // The explicit length 14 is the literal's 13 characters ("line", CR, LF, NUL, 0xFF, 0xFE, "
    // end") plus its terminating NUL, so the body has both an embedded and a trailing zero byte
    // that any C-string handling would lose.
    const std::string body("line\r\n\0\xff\xfe end", 14);
    server_.Route("/ryn/125/dl_list.txt", Body(body));
    // Pre-filled so that a download which appended instead of replacing would fail the comparison.
    std::string bytes = "old content";
    std::wstring error;
    ASSERT_TRUE(DownloadToMemory(server_.Url("/ryn/125/dl_list.txt"), bytes, error)) << Narrow(error);
    EXPECT_EQ(bytes, body);
    EXPECT_TRUE(error.empty());
    const std::vector<testhttp::Request> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // head holds the raw request header text, so the header line is matched exactly, including its
    // CR LF.
    EXPECT_NE(requests[0].head.find("User-Agent: RYN Launcher/1.0\r\n"), std::string::npos) << requests[0].head;
}

// A body over the limit fails whether its length is announced or only found while reading.
TEST_F(HttpDownloadTest, MemoryDownloadStopsAtItsLimit) {
    // 1 << 20 = 1,048,576 bytes; "/exact" is exactly this size and must pass, so the limit is
    // inclusive.
    const size_t limit = 1 << 20;
    Response exact = Body(std::string(limit, 'x'));
    Response over = Body(std::string(limit + 1, 'x'));
    // Same oversized body without a Content-Length, so only counting the bytes while reading can
    // catch it.
    Response overUnannounced = over;
    overUnannounced.sendContentLength = false;
    Response announcedOnly = Body("short");
    // Announces limit + 1 but sends 5 bytes, so the refusal can only come from the announced
    // length.
    announcedOnly.announcedLength = static_cast<int64_t>(limit) + 1;
    server_.Route("/exact", exact);
    server_.Route("/over", over);
    server_.Route("/over-unannounced", overUnannounced);
    server_.Route("/announced-only", announcedOnly);
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {{"/exact", true}, {"/over", false}, {"/over-unannounced", false}, {"/announced-only", false}};
    for (const Case& c : cases) {
        // "old" must be gone after a failure, which shows a refused download leaves the output
        // empty rather than partly filled.
        std::string bytes = "old";
        std::wstring error;
        EXPECT_EQ(DownloadToMemory(server_.Url(c.path), bytes, error, limit), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(bytes.size(), limit) << c.path;
        } else {
            EXPECT_EQ(error, L"Response is too large.") << c.path;
            EXPECT_TRUE(bytes.empty()) << c.path;
        }
    }
}

TEST_F(HttpDownloadTest, UrlWithoutSchemeIsInvalidAndOpensNothing) {
    std::string bytes;
    std::wstring error;
    EXPECT_FALSE(DownloadToMemory(L"127.0.0.1/ryn/x", bytes, error));
    EXPECT_EQ(error, L"Invalid URL.");
    error.clear();
    EXPECT_FALSE(DownloadToFile(L"no scheme at all", folder_.File(L"sub\\x.bin"), {}, error));
    EXPECT_EQ(error, L"Invalid URL.");
    // "sub" does not exist afterwards, so the URL is rejected before any target folder is created.
    EXPECT_FALSE(PathExists(folder_.File(L"sub")));
}

TEST_F(HttpDownloadTest, HostLongerThanTheParserBufferIsInvalid) {
    std::string bytes;
    std::wstring error;
    // A 300-character host is rejected outright with the same message, not cut short and tried.
    EXPECT_FALSE(DownloadToMemory(L"http://" + std::wstring(300, L'a') + L"/x", bytes, error));
    EXPECT_EQ(error, L"Invalid URL.");
}

TEST_F(HttpDownloadTest, FailureOrUnfollowedRedirectionStatusCreatesNothing) {
    Response failure = Body("server error");
    failure.status = 500;
    server_.Route("/broken", failure);
    // A redirection the library does not follow: its body is not the file.
    Response choices = Body("choose one");
    choices.status = 300;
    server_.Route("/choices", choices);
    // Aggregate initialisation of Response: status 410, body "gone". "/missing" has no route, and
    // the cases expect the server to answer it with 404.
    server_.Route("/gone", Response{410, "gone"});
    struct Case {
        std::string path;
        std::wstring message;
        DWORD status;
        bool missing;
    } cases[] = {{"/missing", L"HTTP status 404.", 404, true},
                 {"/gone", L"HTTP status 410.", 410, true},
                 {"/broken", L"HTTP status 500.", 500, false},
                 {"/choices", L"HTTP status 300.", 300, false}};
    for (const Case& c : cases) {
        std::string bytes;
        std::wstring error;
        RequestFailure failure;
        // SIZE_MAX removes the size limit, so only the status decides; failure receives the HTTP
        // status the request ended with.
        EXPECT_FALSE(DownloadToMemory(server_.Url(c.path), bytes, error, SIZE_MAX, failure));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(failure.httpStatus, c.status) << c.path;
        // Among these cases, MissingFile() is true only for 404 and 410, not for 500 or an
        // unfollowed 300.
        EXPECT_EQ(failure.MissingFile(), c.missing) << c.path;
        error.clear();
        EXPECT_FALSE(DownloadToFile(server_.Url(c.path), folder_.File(L"new\\target.bin"), {}, error));
        EXPECT_EQ(error, c.message);
        // "new" is never created for any failing status, so target folders appear only after a
        // good answer.
        EXPECT_FALSE(PathExists(folder_.File(L"new")));
    }
}

TEST_F(HttpDownloadTest, RedirectionToAnExistingFileIsFollowed) {
    Response redirect;
    redirect.status = 302;
    // A relative Location: the download must follow it and write only the final body to the
    // target.
    redirect.headers = {"Location: /real/file.bin"};
    server_.Route("/moved/file.bin", redirect);
    server_.Route("/real/file.bin", Body("the real content"));
    std::wstring error;
    const std::wstring target = folder_.File(L"file.bin");
    ASSERT_TRUE(DownloadToFile(server_.Url("/moved/file.bin"), target, {}, error)) << Narrow(error);
    EXPECT_EQ(folder_.Read(L"file.bin"), "the real content");
}

TEST_F(HttpDownloadTest, FileDownloadReportsProgressUpToTheAnnouncedTotal) {
    // 300,000 bytes is large enough for several reads, so several progress calls can be checked
    // for order.
    const std::string body(300000, 'x');
    server_.Route("/big.bin", Body(body));
    ProgressLog progress;
    std::wstring error;
    ASSERT_TRUE(DownloadToFile(server_.Url("/big.bin"), folder_.File(L"big.bin"), progress.Callable(), error))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"big.bin"), body);
    ASSERT_FALSE(progress.calls.empty());
    uint64_t previous = 0;
    for (const auto& call : progress.calls) {
        // Received counts must rise strictly, and every call must carry the announced total.
        EXPECT_GT(call.first, previous);
        EXPECT_EQ(call.second, body.size());
        previous = call.first;
    }
    EXPECT_EQ(progress.calls.back().first, body.size());
}

TEST_F(HttpDownloadTest, WithoutContentLengthTheBodyRunsToTheEndWithTotalZero) {
    Response response = Body(std::string(100000, 'n'));
    response.sendContentLength = false;
    server_.Route("/unsized.bin", response);
    ProgressLog progress;
    std::wstring error;
    ASSERT_TRUE(DownloadToFile(server_.Url("/unsized.bin"), folder_.File(L"unsized.bin"), progress.Callable(), error))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"unsized.bin"), response.body);
    ASSERT_FALSE(progress.calls.empty());
    // Without a Content-Length the total is reported as 0 on every call, yet received still ends
    // at the full 100,000.
    for (const auto& call : progress.calls) EXPECT_EQ(call.second, 0u);
    EXPECT_EQ(progress.calls.back().first, response.body.size());
}

TEST_F(HttpDownloadTest, BodyShorterThanAnnouncedLeavesNoTarget) {
    Response response = Body(std::string(40, 's'));
    response.announcedLength = 100;
    server_.Route("/short.bin", response);
    std::wstring error;
    EXPECT_FALSE(DownloadToFile(server_.Url("/short.bin"), folder_.File(L"short.bin"), {}, error));
    // The message gives the bytes received and the bytes announced (40 of 100), and no partial
    // file is left at the target.
    EXPECT_EQ(error, L"Download was incomplete (40/100 bytes).");
    EXPECT_FALSE(PathExists(folder_.File(L"short.bin")));
}

// The first byte a request asks for with "Range: bytes=N-", or -1 without a range.
int64_t RangeStart(const std::string& head) {
    // The leading CR LF anchors the match to the start of a header line, so text inside another
    // header cannot match.
    const std::string marker = "\r\nRange: bytes=";
    const size_t at = head.find(marker);
    if (at == std::string::npos) return -1;
    // stoll stops at the '-' after the number, e.g. "Range: bytes=10000-" gives 10000.
    return std::stoll(head.substr(at + marker.size()));
}

// A server that cuts the body of "/file" (100,000 bytes) off after 10,000 bytes of each of
// the first `cuts` answers; afterwards it answers a range request with 206 (or, without range
// support, every request with the whole body).
class BrokenBodyServer {
public:
    BrokenBodyServer(TestHttpServer& server, int cuts, bool ranges) {
        // The bytes cycle through 23 letters, so content taken from a wrong offset (10,000 is not
        // a multiple of 23) would not match Body().
        for (size_t i = 0; i < 100000; ++i) body_.push_back(static_cast<char>('a' + i % 23));
        // Returns false for any target other than "/file", so this handler answers nothing else.
        server.SetHandler([this, cuts, ranges](const testhttp::Request& request, Response& response) {
            if (request.target != "/file") return false;
            // Post-increment numbers the answers 0, 1, 2, …, so the first `cuts` calls (numbers
            // below cuts) are the cut ones.
            const int call = calls_++;
            const int64_t from = RangeStart(request.head);
            if (call < cuts) {
                // Sends 10,000 bytes from the requested start but announces everything from there
                // to the end. For example, a cut resume at 10,000 sends bytes 10,000–19,999 and
                // announces 90,000, so the client sees a short body.
                response.body = body_.substr(from > 0 && ranges ? static_cast<size_t>(from) : 0, 10000);
                response.announcedLength = static_cast<int64_t>(body_.size()) - (from > 0 && ranges ? from : 0);
                if (from > 0 && ranges) response.status = 206;
                if (from > 0 && ranges) response.headers.push_back(ContentRange(static_cast<size_t>(from)));
                return true;
            }
            // from >= 0 also covers "bytes=0-", which still gets a 206 with a Content-Range.
            if (from >= 0 && ranges) {
                response.status = 206;
                response.body = body_.substr(static_cast<size_t>(from));
                response.headers.push_back(ContentRange(static_cast<size_t>(from)));
                return true;
            }
            // Without range support the Range header is ignored and the whole body goes back as a
            // normal answer.
            response.body = body_;
            return true;
        });
    }
    const std::string& Body() const { return body_; }

private:
    // For from = 10000 this gives "Content-Range: bytes 10000-99999/100000".
    std::string ContentRange(size_t from) const {
        return "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body_.size() - 1) + "/" +
               std::to_string(body_.size());
    }
    std::string body_;
    // Atomic, since it is changed inside the handler the server calls.
    std::atomic<int> calls_{0};
};

TEST_F(HttpDownloadTest, BodyCutOffOnceIsResumedFromTheBytesOnDisk) {
    // One cut answer, and the server honours ranges afterwards.
    BrokenBodyServer broken(server_, 1, true);
    ProgressLog log;
    std::vector<std::pair<unsigned, unsigned>> retries;
    std::wstring error;
    std::string digest, reread;
    ASSERT_TRUE(DownloadToFile(server_.Url("/file"), folder_.File(L"file.bin"), log.Callable(), error,
                               [&](unsigned retry, unsigned count) { retries.emplace_back(retry, count); }, nullptr,
                               &digest))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"file.bin"), broken.Body());
    // The digest taken while the two answers were written is that of the whole file.
    ASSERT_TRUE(FileSha256Hex(folder_.File(L"file.bin"), reread));
    EXPECT_EQ(digest, reread);
    // A single retry is reported as retry 1 of 3, so three retries are allowed in all.
    EXPECT_EQ(retries, (std::vector<std::pair<unsigned, unsigned>>{{1, 3}}));
    const std::vector<testhttp::Request> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(RangeStart(requests[0].head), -1);
    EXPECT_EQ(RangeStart(requests[1].head), 10000);  // the bytes before the cut are not fetched again
    // The bar goes on from where it was, up to the whole length.
    ASSERT_FALSE(log.calls.empty());
    for (size_t i = 1; i < log.calls.size(); ++i) EXPECT_GT(log.calls[i].first, log.calls[i - 1].first);
    // The last report is the full 100,000 of 100,000, counted across both answers.
    EXPECT_EQ(log.calls.back(), (std::pair<uint64_t, uint64_t>{100000, 100000}));
}

TEST_F(HttpDownloadTest, WithoutRangeSupportTheRetryStartsAfresh) {
    // The second answer is the whole body from byte 0, so the 10,000 bytes already on disk must be
    // discarded, not kept in front of it.
    BrokenBodyServer broken(server_, 1, false);
    ProgressLog log;
    std::wstring error;
    std::string digest, reread;
    ASSERT_TRUE(DownloadToFile(server_.Url("/file"), folder_.File(L"file.bin"), log.Callable(), error, {}, nullptr,
                               &digest))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"file.bin"), broken.Body());
    ASSERT_TRUE(FileSha256Hex(folder_.File(L"file.bin"), reread));
    EXPECT_EQ(digest, reread);  // the first answer's bytes are not in it
    ASSERT_EQ(server_.Requests().size(), 2u);
    // Progress still ends at the full length after the restart.
    EXPECT_EQ(log.calls.back(), (std::pair<uint64_t, uint64_t>{100000, 100000}));
}

TEST_F(HttpDownloadTest, BodyCutOffAtEveryTryFailsAfterTheLastRetry) {
    // Four cut answers against one first try plus three retries, so the download never completes.
    BrokenBodyServer broken(server_, 4, true);
    std::vector<unsigned> retries;
    std::wstring error;
    EXPECT_FALSE(DownloadToFile(server_.Url("/file"), folder_.File(L"file.bin"), {}, error,
                                [&](unsigned retry, unsigned) { retries.push_back(retry); }));
    EXPECT_EQ(retries, (std::vector<unsigned>{1, 2, 3}));
    // 4 requests = the first try plus 3 retries; each added 10,000 bytes, giving the 40,000 in the
    // message.
    EXPECT_EQ(server_.Requests().size(), 4u);
    // Each retry resumed where the last one broke off, and the body is still short at the end.
    EXPECT_EQ(error, L"Download was incomplete (40000/100000 bytes).") << Narrow(error);
    // The partly written file is removed once the last retry fails.
    EXPECT_FALSE(PathExists(folder_.File(L"file.bin")));
}

TEST_F(HttpDownloadTest, DefiniteAnswersAreNotRetried) {
    std::vector<unsigned> retries;
    std::wstring error;
    EXPECT_FALSE(DownloadToFile(server_.Url("/missing"), folder_.File(L"x.bin"), {}, error,
                                [&](unsigned retry, unsigned) { retries.push_back(retry); }));
    EXPECT_EQ(error, L"HTTP status 404.");
    // A 404 is a definite answer: the retry callback is never called and only one request is made.
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(HttpDownloadTest, EmptyBodyMakesAnEmptyFileWithoutProgress) {
    server_.Route("/empty.bin", Body(""));
    // The existing content must be truncated to zero, not kept.
    folder_.Write(L"empty.bin", "old content to truncate");
    ProgressLog progress;
    std::wstring error;
    ASSERT_TRUE(DownloadToFile(server_.Url("/empty.bin"), folder_.File(L"empty.bin"), progress.Callable(), error))
        << Narrow(error);
    EXPECT_EQ(folder_.Read(L"empty.bin"), "");
    // Zero bytes received means the progress callback is never called.
    EXPECT_TRUE(progress.calls.empty());
}

TEST_F(HttpDownloadTest, MissingTargetFoldersAreCreatedWithEitherSeparator) {
    server_.Route("/a.bin", Body("nested"));
    std::wstring error;
    // Mixed slashes and a doubled backslash still name the folders one, two and three.
    const std::wstring target = folder_.Path() + L"\\one/two\\\\three/a.bin";
    ASSERT_TRUE(DownloadToFile(server_.Url("/a.bin"), target, {}, error)) << Narrow(error);
    EXPECT_EQ(folder_.Read(L"one\\two\\three\\a.bin"), "nested");
}

TEST_F(HttpDownloadTest, FoldersThatCannotBeCreatedAreAnException) {
    server_.Route("/a.bin", Body("x"));
    folder_.Write(L"file", "a file where a folder should be");
    std::wstring error;
    // A folder that cannot be created raises filesystem_error instead of returning false with an
    // error text.
    EXPECT_THROW(DownloadToFile(server_.Url("/a.bin"), folder_.File(L"file\\sub\\a.bin"), {}, error),
                 std::filesystem::filesystem_error);
}

TEST_F(HttpDownloadTest, TargetThatCannotBeOpenedIsReported) {
    server_.Route("/a.bin", Body("new"));
    // Open elsewhere without write sharing.
    folder_.Write(L"locked.bin", "locked");
    // Shares only reading, so the download's attempt to open the file for writing fails.
    UniqueFileHandle locked(CreateFileW(folder_.File(L"locked.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    std::wstring error;
    EXPECT_FALSE(DownloadToFile(server_.Url("/a.bin"), folder_.File(L"locked.bin"), {}, error));
    EXPECT_EQ(error, L"Could not create download target.");
    locked.reset();
    // After the handle is released, the old content is shown to be untouched.
    EXPECT_EQ(folder_.Read(L"locked.bin"), "locked");

    // A folder where the file should be. (A read-only file would do on Windows, but Wine
    // running as root writes it anyway.)
    folder_.Write(L"folder.bin\\inner.txt", "x");
    error.clear();
    // folder.bin is a directory, so it cannot be opened as the target file.
    EXPECT_FALSE(DownloadToFile(server_.Url("/a.bin"), folder_.File(L"folder.bin"), {}, error));
    EXPECT_EQ(error, L"Could not create download target.");
    EXPECT_EQ(folder_.Read(L"folder.bin\\inner.txt"), "x");
}

TEST_F(HttpDownloadTest, RefusedConnectionNamesTheRequestAndTheSystemText) {
    uint16_t closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.Port();
    }
    std::string bytes;
    std::wstring error;
    EXPECT_FALSE(DownloadToMemory(L"http://127.0.0.1:" + std::to_wstring(closedPort) + L"/x", bytes, error));
    // rfind(…, 0) == 0 is a prefix test; 0x00002EFD is the code FormatHttpApiError's test uses for
    // ERROR_WINHTTP_CANNOT_CONNECT.
    EXPECT_EQ(error.rfind(L"HTTP request failed (0x00002EFD)", 0), 0u) << Narrow(error);
}

TEST(FormatHttpApiError, CodeInEightHexDigitsAndTheSystemText) {
    // The system's text, without its line end.
    const std::wstring known = FormatHttpApiError(L"WinHttpOpen", ERROR_NOT_ENOUGH_MEMORY);
    // ERROR_NOT_ENOUGH_MEMORY is 8, printed as eight hex digits and followed by ": " and the
    // system text.
    EXPECT_EQ(known.rfind(L"WinHttpOpen failed (0x00000008): ", 0), 0u) << Narrow(known);
    EXPECT_GT(known.size(), std::wstring(L"WinHttpOpen failed (0x00000008): ").size());
    // The text must not end in a newline, carriage return or space, so any line end from the
    // system has been trimmed.
    EXPECT_NE(known.back(), L'\n');
    EXPECT_NE(known.back(), L'\r');
    EXPECT_NE(known.back(), L' ');
    // A code without a text keeps only the frame.
    EXPECT_EQ(FormatHttpApiError(L"HTTP request", 0x2345ABCDu), L"HTTP request failed (0x2345ABCD)");
    // WinHTTP's own codes: Windows has texts for them, Wine may not.
    const std::wstring winhttp = FormatHttpApiError(L"WinHttpConnect", ERROR_WINHTTP_CANNOT_CONNECT);
    // Both forms are allowed, because a system may or may not have text for this code.
    EXPECT_TRUE(winhttp == L"WinHttpConnect failed (0x00002EFD)" ||
                winhttp.rfind(L"WinHttpConnect failed (0x00002EFD): ", 0) == 0)
        << Narrow(winhttp);
}

// A proxy that answers every request itself, so that a fetch can only succeed through it.
class ProxyDownloadTest : public HttpDownloadTest {
protected:
    void SetUp() override {
        HttpDownloadTest::SetUp();
        ASSERT_TRUE(proxy_.Started());
        // Answers every request with "via proxy", whatever was asked.
        proxy_.SetHandler([](const testhttp::Request&, Response& response) {
            response.body = "via proxy";
            return true;
        });
        // Nothing listens where the URL points.
        TestHttpServer gone;
        host_ = "127.0.0.1:" + std::to_string(gone.Port());
        target_ = "http://" + host_ + "/ryn/125/dl_list.txt";
    }
    // The proxy saw exactly one request, for the target (in absolute form, as Windows sends
    // it, or as a path with the target's Host header, as Wine does).
    void ExpectOneProxiedRequest() {
        const std::vector<testhttp::Request> requests = proxy_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const testhttp::Request& request = requests[0];
        EXPECT_TRUE(request.target == target_ || request.target == "/ryn/125/dl_list.txt") << request.target;
        // Either request form must carry a Host header naming the original target.
        EXPECT_NE(request.head.find("\r\nHost: " + host_ + "\r\n"), std::string::npos) << request.head;
    }
    std::string Fetch() {
        std::string bytes;
        std::wstring error;
        // An error comes back wrapped in angle brackets, so it fails the comparison with "via
        // proxy" and shows its text.
        if (!DownloadToMemory(WideFromUtf8(target_), bytes, error)) return "<" + Narrow(error) + ">";
        return bytes;
    }
    std::string Proxy() const { return "127.0.0.1:" + std::to_string(proxy_.Port()); }

    TestHttpServer proxy_;
    UserProxySettings settings_;
    std::string host_;
    std::string target_;
};

TEST_F(ProxyDownloadTest, ManualProxyCarriesTheRequest) {
    ASSERT_TRUE(settings_.Set(UserProxySettings::kDirect | UserProxySettings::kNamedProxy, Proxy(), "", ""));
    EXPECT_EQ(Fetch(), "via proxy");
    ExpectOneProxiedRequest();
}

TEST_F(ProxyDownloadTest, ManualProxyIsUsedWhenAutomaticDetectionFindsNothing) {
    // Automatic detection is also enabled, and the named proxy must still carry the request when
    // detection finds nothing.
    ASSERT_TRUE(settings_.Set(UserProxySettings::kDirect | UserProxySettings::kNamedProxy | UserProxySettings::kAutoDetect,
                              Proxy(), "", ""));
    EXPECT_EQ(Fetch(), "via proxy");
    ExpectOneProxiedRequest();
}

TEST_F(ProxyDownloadTest, ManualProxyIsUsedWhenTheScriptCannotBeFetched) {
    TestHttpServer gone;
    // The script URL points at a closed port, so the script cannot be fetched and the named proxy
    // must be used.
    const std::string script = "http://127.0.0.1:" + std::to_string(gone.Port()) + "/proxy.pac";
    ASSERT_TRUE(settings_.Set(UserProxySettings::kDirect | UserProxySettings::kNamedProxy | UserProxySettings::kScript,
                              Proxy(), "", script));
    EXPECT_EQ(Fetch(), "via proxy");
    ExpectOneProxiedRequest();
}

TEST_F(ProxyDownloadTest, WithoutAProxySettingTheRequestGoesDirectly) {
    ASSERT_TRUE(settings_.Set(UserProxySettings::kDirect, "", "", ""));
    server_.Route("/direct", Body("direct"));
    std::string bytes;
    std::wstring error;
    ASSERT_TRUE(DownloadToMemory(server_.Url("/direct"), bytes, error)) << Narrow(error);
    EXPECT_EQ(bytes, "direct");
    // With only kDirect set, the proxy server receives nothing.
    EXPECT_TRUE(proxy_.Requests().empty());
}

}  // namespace
