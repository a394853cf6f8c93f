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

namespace testrelay {

// The loopback port for the connection with this number (1 for the first); 0 refuses it.
using Chooser = std::function<uint16_t(int connection)>;

class TcpRelay {
public:
    enum class Mode { Forward, ConnectProxy };

    // Port 0 picks a free port.
    TcpRelay(uint16_t port, Mode mode) : mode_(mode) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listener_ == INVALID_SOCKET) return;
        BOOL reuse = TRUE;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
        sockaddr_in address = Loopback(port);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, SOMAXCONN) != 0) {
            closesocket(listener_);
            listener_ = INVALID_SOCKET;
            return;
        }
        int length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~TcpRelay() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connections.swap(connections_);
        }
        for (std::thread& connection : connections) connection.join();
        WSACleanup();
    }

    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    bool Started() const { return listener_ != INVALID_SOCKET; }
    uint16_t Port() const { return port_; }

    // Forward mode: where each connection goes.
    void SetChooser(Chooser chooser) {
        std::lock_guard<std::mutex> lock(mutex_);
        chooser_ = std::move(chooser);
    }
    // Connections accepted so far.
    int Connections() const { return accepted_; }
    // Proxy mode: the request line of every CONNECT, in order.
    std::vector<std::string> ConnectRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return connectRequests_;
    }

private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void AcceptLoop() {
        while (!stopping_) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener_, &readable);
            timeval wait{0, 50 * 1000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            const int number = ++accepted_;
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, client, number] { Serve(client, number); });
        }
    }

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
        sockaddr_in address = Loopback(target);
        if (server != INVALID_SOCKET && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            closesocket(server);
            server = INVALID_SOCKET;
        }
        if (mode_ == Mode::ConnectProxy && target != 0) {
            const std::string answer = server == INVALID_SOCKET ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                                                : "HTTP/1.1 200 Connection established\r\n\r\n";
            SendAll(client, answer.data(), answer.size());
        }
        if (server != INVALID_SOCKET && (early.empty() || SendAll(server, early.data(), early.size()))) {
            Splice(client, server);
        }
        if (server != INVALID_SOCKET) closesocket(server);
        closesocket(client);
    }

    // Reads "CONNECT host:port HTTP/1.1" and its head; returns the port, 0 for anything else.
    uint16_t ReadConnectRequest(SOCKET client, std::string& early) {
        std::string head;
        char buffer[4096];
        size_t end = std::string::npos;
        while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < 65536 && WaitReadable(client)) {
            const int count = recv(client, buffer, sizeof(buffer), 0);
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

    bool WaitReadable(SOCKET socket) const {
        for (int waited = 0; waited < 200 && !stopping_; ++waited) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket, &readable);
            timeval wait{0, 50 * 1000};
            if (select(0, &readable, nullptr, nullptr, &wait) > 0) return true;
        }
        return false;
    }

    static bool SendAll(SOCKET socket, const char* data, size_t size) {
        while (size > 0) {
            const int sent = send(socket, data, size > (1u << 20) ? (1 << 20) : static_cast<int>(size), 0);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    // Copies both ways until both sides have finished sending (or the relay stops).
    void Splice(SOCKET client, SOCKET server) {
        SOCKET sides[2] = {client, server};
        bool open[2] = {true, true};
        std::vector<char> buffer(64 * 1024);
        while (!stopping_ && (open[0] || open[1])) {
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
                if (count > 0 && SendAll(sides[1 - i], buffer.data(), static_cast<size_t>(count))) continue;
                if (count < 0) return;  // a reset ends both directions
                open[i] = false;
                shutdown(sides[1 - i], SD_SEND);
            }
        }
    }

    const Mode mode_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    Chooser chooser_;
    std::vector<std::string> connectRequests_;
};

}  // namespace testrelay
