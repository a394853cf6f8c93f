#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download and update tests. It answers from
// fixed routes, from a folder, or through a handler, and can misbehave on purpose: announce
// more bytes than it sends, omit Content-Length, redirect. Every answer closes its
// connection. Requests are recorded for the tests to inspect.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "tests/support/LoopbackListener_win.h"

namespace testhttp {

struct Request {
    std::string method;
    std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
    std::string head;    // the whole request head
};

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra lines such as "Location: /x"
    bool sendContentLength = true;
    int64_t announcedLength = -1;  // announced instead of the body's length when 0 or more
};

// Answers a request; false when it has no answer (the server then tries its other sources).
using Handler = std::function<bool(const Request&, Response&)>;

class TestHttpServer {
public:
    // Port 0 picks a free port.
    explicit TestHttpServer(uint16_t port = 0)
        : listener_(port, [this](SOCKET client, int) { Serve(client); }) {}

    // The listener stops first: its connections read the routes and the handler.
    ~TestHttpServer() { listener_.Stop(); }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Started() const { return listener_.Started(); }
    uint16_t Port() const { return listener_.Port(); }
    std::wstring Url(const std::string& path) const {
        return L"http://127.0.0.1:" + std::to_wstring(Port()) + WideFromUtf8(path);
    }

    void Route(const std::string& target, const Response& response) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[target] = response;
    }
    void SetHandler(Handler handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(handler);
    }
    // GET prefix + relative path answers with the file folder + relative path.
    void ServeFolder(const std::string& prefix, const std::wstring& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        folderPrefix_ = prefix;
        folder_ = folder;
    }

    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const Request& request : Requests()) targets.push_back(request.target);
        return targets;
    }

private:
    bool SendAll(SOCKET client, const char* data, size_t size) const {
        return testnet::SendAll(client, data, size, listener_.Stopping());
    }

    static const char* Reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 302: return "Found";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    void Serve(SOCKET client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int count = testnet::Receive(client, buffer, sizeof(buffer), listener_.Stopping());
            if (count <= 0) break;
            head.append(buffer, static_cast<size_t>(count));
        }
        Request request;
        request.head = head;
        const size_t space = head.find(' ');
        const size_t secondSpace = space == std::string::npos ? space : head.find(' ', space + 1);
        if (secondSpace != std::string::npos) {
            request.method = head.substr(0, space);
            request.target = head.substr(space + 1, secondSpace - space - 1);
        }
        Response response;
        std::wstring file;
        bool answered = false;
        Handler handler;
        std::string folderPrefix;
        std::wstring folder;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            auto route = routes_.find(request.target);
            if (route != routes_.end()) {
                response = route->second;
                answered = true;
            }
            handler = handler_;
            folderPrefix = folderPrefix_;
            folder = folder_;
        }
        // The handler may wait for the test (outside the lock, so the test can read requests).
        if (!answered && handler) answered = handler(request, response);
        if (!answered && !folder.empty() && request.target.compare(0, folderPrefix.size(), folderPrefix) == 0) {
            std::wstring relative = WideFromUtf8(request.target.substr(folderPrefix.size()));
            for (wchar_t& c : relative) {
                if (c == L'/') c = L'\\';
            }
            file = JoinPath(folder, relative);
        }
        if (!answered && !file.empty() && ServeFile(client, file)) {
            Finish(client);
            return;
        }
        if (!answered) {
            response = Response{};
            response.status = 404;
            response.body = "not found";
        }
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
        for (const std::string& line : response.headers) text += line + "\r\n";
        if (response.sendContentLength) {
            const int64_t length =
                response.announcedLength >= 0 ? response.announcedLength : static_cast<int64_t>(response.body.size());
            text += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        text += "Connection: close\r\n\r\n";
        text += response.body;
        SendAll(client, text.data(), text.size());
        Finish(client);
    }

    // Streams a file in chunks, so that large benchmark files need no memory.
    bool ServeFile(SOCKET client, const std::wstring& path) {
        BinaryFile file;
        uint64_t size = 0;
        if (!IsDirectoryPath(path) && file.Open(path, FileMode::Read) && file.Size(size)) {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";
            if (!SendAll(client, head.data(), head.size())) return true;
            std::vector<char> chunk(256 * 1024);
            size_t count = 0;
            while (file.Read(chunk.data(), chunk.size(), count) && count > 0) {
                if (!SendAll(client, chunk.data(), count)) break;
            }
            return true;
        }
        return false;
    }

    // Lets the peer read everything before the listener closes the socket.
    void Finish(SOCKET client) const {
        shutdown(client, SD_SEND);
        char drain[1024];
        if (testnet::WaitReady(client, false, listener_.Stopping(), 2000)) recv(client, drain, sizeof(drain), 0);
    }

    mutable std::mutex mutex_;
    std::map<std::string, Response> routes_;
    Handler handler_;
    std::string folderPrefix_;
    std::wstring folder_;
    std::vector<Request> requests_;
    // Last: its threads use everything above, and it is made when the rest exists.
    testnet::LoopbackListener listener_;
};

}  // namespace testhttp
