#pragma once
// A TCP relay on 127.0.0.1 for the HTTPS tests. It never reads what passes through, so TLS
// runs end to end between the client and the server behind it; it only chooses, per
// connection, which loopback port the bytes go on to, as a load balancer in front of a
// web server would. As a proxy it first answers the client's CONNECT request and relays
// the tunnel to the port that request names.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener_win.h"

namespace testrelay {

// The loopback port for the connection with this number (1 for the first); 0 refuses it.
using Chooser = std::function<uint16_t(int connection)>;

class TcpRelay {
public:
    enum class Mode { Forward, ConnectProxy };

    // Port 0 picks a free port.
    TcpRelay(uint16_t port, Mode mode)
        : mode_(mode), listener_(port, [this](SOCKET client, int number) { Serve(client, number); }) {}

    // The listener stops first: its connections read the chooser.
    ~TcpRelay() { listener_.Stop(); }

    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    bool Started() const { return listener_.Started(); }
    uint16_t Port() const { return listener_.Port(); }

    // Forward mode: where each connection goes.
    void SetChooser(Chooser chooser) {
        std::lock_guard<std::mutex> lock(mutex_);
        chooser_ = std::move(chooser);
    }
    // Connections accepted so far.
    int Connections() const { return listener_.Connections(); }
    // Proxy mode: the request line of every CONNECT, in order.
    std::vector<std::string> ConnectRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return connectRequests_;
    }

private:
    void Serve(SOCKET client, int number) {
        uint16_t target = 0;
        std::string early;  // bytes the client sent after its CONNECT request
        if (mode_ == Mode::Forward) {
            Chooser chooser;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                chooser = chooser_;
            }
            target = chooser ? chooser(number) : 0;
        } else {
            target = ReadConnectRequest(client, early);
        }
        SOCKET server = target == 0 ? INVALID_SOCKET : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = testnet::Loopback(target);
        if (server != INVALID_SOCKET && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            closesocket(server);
            server = INVALID_SOCKET;
        }
        if (server != INVALID_SOCKET) testnet::MakeNonBlocking(server);
        if (mode_ == Mode::ConnectProxy && target != 0) {
            const std::string answer = server == INVALID_SOCKET ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                                                : "HTTP/1.1 200 Connection established\r\n\r\n";
            SendAll(client, answer.data(), answer.size());
        }
        if (server != INVALID_SOCKET && (early.empty() || SendAll(server, early.data(), early.size()))) {
            Splice(client, server);
        }
        if (server != INVALID_SOCKET) closesocket(server);
    }

    // Reads "CONNECT host:port HTTP/1.1" and its head; returns the port, 0 for anything else.
    uint16_t ReadConnectRequest(SOCKET client, std::string& early) {
        std::string head;
        char buffer[4096];
        size_t end = std::string::npos;
        while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < 65536) {
            const int count = testnet::Receive(client, buffer, sizeof(buffer), listener_.Stopping());
            if (count <= 0) return 0;
            head.append(buffer, static_cast<size_t>(count));
        }
        if (end == std::string::npos) return 0;
        early = head.substr(end + 4);
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connectRequests_.push_back(line);
        }
        const size_t space = line.find(' ');
        const size_t colon = line.rfind(':', line.find(' ', space + 1));
        if (line.compare(0, 8, "CONNECT ") != 0 || colon == std::string::npos) return 0;
        const unsigned long port = std::strtoul(line.c_str() + colon + 1, nullptr, 10);
        return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
    }

    bool SendAll(SOCKET socket, const char* data, size_t size) const {
        return testnet::SendAll(socket, data, size, listener_.Stopping());
    }

    // Copies both ways until both sides have finished sending (or the relay stops).
    void Splice(SOCKET client, SOCKET server) {
        SOCKET sides[2] = {client, server};
        bool open[2] = {true, true};
        std::vector<char> buffer(64 * 1024);
        while (!listener_.Stopping() && (open[0] || open[1])) {
            fd_set readable;
            FD_ZERO(&readable);
            for (int i = 0; i < 2; ++i) {
                if (open[i]) FD_SET(sides[i], &readable);
            }
            timeval wait{0, 50 * 1000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) return;
            for (int i = 0; i < 2; ++i) {
                if (!open[i] || !FD_ISSET(sides[i], &readable)) continue;
                const int count = recv(sides[i], buffer.data(), static_cast<int>(buffer.size()), 0);
                if (count < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
                if (count > 0 && SendAll(sides[1 - i], buffer.data(), static_cast<size_t>(count))) continue;
                if (count != 0) return;  // a reset or a peer that stopped reading ends both directions
                open[i] = false;
                shutdown(sides[1 - i], SD_SEND);
            }
        }
    }

    const Mode mode_;
    mutable std::mutex mutex_;
    Chooser chooser_;
    std::vector<std::string> connectRequests_;
    // Last: its threads use everything above.
    testnet::LoopbackListener listener_;
};

}  // namespace testrelay
