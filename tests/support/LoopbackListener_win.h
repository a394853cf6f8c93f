#pragma once
// The listening side that the test servers share: a socket on 127.0.0.1, a thread that
// accepts, and a thread per connection that runs the server's own handling.
//
// No socket operation of a test server may wait without end: a client that stops reading
// in the middle of a large body (and keeps its connection, as Wine's WinHTTP may) would
// otherwise block a send for ever, and the server's destructor would wait for that thread
// for ever. So every accepted socket is non-blocking, every send and receive waits in short
// slices with an idle limit and gives up when the server stops, and stopping shuts every
// open connection down and waits a bounded time for its thread.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace testnet {

// How long one send or receive may make no progress before the connection is given up.
constexpr DWORD kIdleLimitMs = 15000;
// How long stopping waits for the connection threads once their sockets are shut down.
constexpr auto kStopLimit = std::chrono::seconds(20);

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

inline void MakeNonBlocking(SOCKET socket) {
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
}

// Waits in 50 ms slices until the socket is readable (or writable); false when the idle
// limit passes or stop is set.
inline bool WaitReady(SOCKET socket, bool forWriting, const std::atomic<bool>& stop, DWORD limitMs = kIdleLimitMs) {
    const DWORD start = GetTickCount();
    while (!stop) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval slice{0, 50 * 1000};
        const int ready = forWriting ? select(0, nullptr, &set, nullptr, &slice) : select(0, &set, nullptr, nullptr, &slice);
        if (ready > 0) return true;
        if (ready < 0 || GetTickCount() - start > limitMs) return false;
    }
    return false;
}

// Receives what has arrived: the count, 0 when the peer has finished sending, -1 on an
// error, the idle limit or stop.
inline int Receive(SOCKET socket, char* buffer, int size, const std::atomic<bool>& stop) {
    for (;;) {
        if (!WaitReady(socket, false, stop)) return -1;
        const int count = recv(socket, buffer, size, 0);
        if (count >= 0) return count;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    }
}

inline bool SendAll(SOCKET socket, const char* data, size_t size, const std::atomic<bool>& stop) {
    while (size > 0) {
        if (!WaitReady(socket, true, stop)) {
            // The case that once hung a whole test: the client stopped reading and kept the
            // connection. Worth a line in the test's output, never a wait.
            std::fprintf(stderr, "test server: gave up a send with %llu bytes left (%s)\n",
                         static_cast<unsigned long long>(size), stop ? "server stopping" : "client idle");
            return false;
        }
        const int chunk = size > (64u << 10) ? (64 << 10) : static_cast<int>(size);
        const int sent = send(socket, data, chunk, 0);
        if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

class LoopbackListener {
public:
    // Runs for every accepted connection on its own thread; the socket is non-blocking and
    // the listener closes it when serve returns. number counts connections from 1.
    using Serve = std::function<void(SOCKET client, int number)>;

    // Port 0 picks a free port.
    LoopbackListener(uint16_t port, Serve serve) : serve_(std::move(serve)) {
        WSADATA data;
        winsockReady_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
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

    ~LoopbackListener() {
        Stop();
        if (winsockReady_) WSACleanup();
    }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Stops accepting, shuts down every open connection and waits for their threads. The
    // owner calls it before the state its serve function reads goes away.
    void Stop() {
        stopping_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        if (listener_ != INVALID_SOCKET) {
            closesocket(listener_);
            listener_ = INVALID_SOCKET;
        }
        std::vector<std::thread> threads;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (SOCKET open : open_) shutdown(open, SD_BOTH);
            if (!ended_.wait_for(lock, kStopLimit, [this] { return running_ == 0; })) {
                // Only a serve function that waits on something other than its socket can get
                // here; failing now names the fault instead of hanging until the test's limit.
                std::fprintf(stderr, "test server: a connection did not end within %lld s of the stop\n",
                             static_cast<long long>(kStopLimit.count()));
                std::fflush(stderr);
                std::abort();
            }
            threads.swap(threads_);
        }
        for (std::thread& thread : threads) thread.join();
    }

    bool Started() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    int Connections() const { return accepted_; }
    // Set from the start of Stop: serve functions pass it to Receive and SendAll.
    const std::atomic<bool>& Stopping() const { return stopping_; }

private:
    void AcceptLoop() {
        while (!stopping_) {
            if (!WaitReady(listener_, false, stopping_, 50)) continue;
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            MakeNonBlocking(client);
            const int number = ++accepted_;
            std::lock_guard<std::mutex> lock(mutex_);
            open_.insert(client);
            ++running_;
            threads_.emplace_back([this, client, number] { RunConnection(client, number); });
        }
    }

    void RunConnection(SOCKET client, int number) {
        serve_(client, number);
        std::lock_guard<std::mutex> lock(mutex_);
        // Closed under the lock, so that Stop never shuts down a handle that was reused.
        open_.erase(client);
        closesocket(client);
        --running_;
        ended_.notify_all();
    }

    Serve serve_;
    bool winsockReady_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::set<SOCKET> open_;
    int running_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace testnet
