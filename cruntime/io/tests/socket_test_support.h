/*
 * Helpers shared by the socket tests: endpoint and option builders, a recording socket, an
 * accepting server and outside peers. Library callbacks run on the loop thread and store their
 * results in LoopSocket and LoopServer, which the test thread reads through locked getters or the
 * atomic accept count. LoopServer turns each accepted connection into a LoopSocket of its own, so
 * both ends of a connection can be observed in the same way. The raw client, the port check and
 * the socat process work without the library, so they can confirm its behaviour from outside.
 */
#pragma once

#include "channel_test_support.h"

#include <tazu/io/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace iotest {

inline tazu_socket_options streamOptions(tazu_socket_domain domain, uint32_t connect_timeout_ms = 3000) {
    tazu_socket_options options{};
    options.type = TAZU_SOCKET_STREAM;
    options.domain = domain;
    options.connect_timeout_ms = connect_timeout_ms;
    return options;
}

inline tazu_socket_endpoint endpoint(const char *address, uint32_t port) {
    tazu_socket_endpoint ep{};
    // Text that is too long is cut and still terminated. It is not checked here, so tests can pass
    // invalid addresses on to the library.
    std::snprintf(ep.address, sizeof(ep.address), "%s", address);
    ep.port = port;
    return ep;
}

// A socket driven on the loop thread: gathers what it reads, remembers errors. Touch only on the loop thread, or after
// the waits below.
struct LoopSocket {
    tazu_socket socket{};
    bool owned = false; // initialised and in need of clean-up
    // Guards the results shared between the threads. pending is not covered, since only write
    // touches it, on the loop thread.
    std::mutex mutex;
    std::string received;
    int read_error = 0;     // the error that ended reading (TAZU_IO_SOCKET_CLOSED for a peer's close)
    int connect_error = -1; // -1 until the connect result arrives
    size_t bytes_written = 0;
    int write_error = 0;
    std::deque<std::string> pending; // write buffers stay alive until their callbacks

    static void onReadable(tazu_socket *socket, int error, void *ud) {
        auto *self = static_cast<LoopSocket *>(ud);
        (void)error; // the read below meets the same condition
        // Reads until nothing is left, in pieces of at most 4096 bytes: 10000 waiting bytes could
        // come as 4096, 4096 and 1808. Would-block then ends the loop normally and is not
        // recorded.
        for (;;) {
            uint8_t storage[4096];
            tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
            size_t amount = 0;
            if (tazu_socket_read(socket, &buf, &amount) != 0) {
                int err = tazu_last_error();
                if (err != TAZU_IO_READ_WOULD_BLOCK) {
                    std::lock_guard<std::mutex> lock(self->mutex);
                    // Keeps the first error, so a later event on the same socket cannot replace
                    // the reason reading ended.
                    if (self->read_error == 0)
                        self->read_error = err;
                }
                return;
            }
            std::lock_guard<std::mutex> lock(self->mutex);
            self->received.append(reinterpret_cast<char *>(storage), amount);
        }
    }
    static void onWritten(tazu_socket *, int error, size_t written, void *ud) {
        auto *self = static_cast<LoopSocket *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->bytes_written += written;
        if (error != 0)
            self->write_error = error;
    }
    static void onConnected(tazu_socket *socket, int error, void *ud) {
        auto *self = static_cast<LoopSocket *>(ud);
        if (error == 0) {
            // Subscribes before publishing the result, so a test that sees a connect_error of 0
            // knows the reader is already in place.
            EXPECT_EQ(tazu_socket_subscribe_to_readable_events(socket, onReadable, self), 0);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->connect_error = error;
    }
    // Loop thread.
    int write(const std::string &data) {
        // A deque does not move its elements on push_back, so cursors into earlier strings stay
        // valid while their writes are under way. A vector could relocate them.
        pending.push_back(data);
        tazu_byte_cursor cur = tazu_byte_cursor_from_array(pending.back().data(), pending.back().size());
        return tazu_socket_write(&socket, &cur, onWritten, this);
    }
    std::string receivedNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    int readErrorNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return read_error;
    }
    int connectErrorNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return connect_error;
    }
    size_t bytesWrittenNow() {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes_written;
    }
};

// A listener of ours on the loop; every accepted socket is assigned to the loop and reads into a LoopSocket.
struct LoopServer {
    tazu_socket listener{};
    tazu_event_loop *loop = nullptr;
    std::mutex mutex;
    std::deque<std::unique_ptr<LoopSocket>> accepted;
    // Atomic so that tests can poll it without taking the mutex.
    std::atomic<size_t> accepted_count{0};

    static void onAccept(tazu_socket *, int error, tazu_socket *new_socket, void *ud) {
        auto *self = static_cast<LoopServer *>(ud);
        if (error != 0 || new_socket == nullptr)
            return;
        auto peer = std::make_unique<LoopSocket>();
        peer->socket = *new_socket; // the record is position-independent until assigned
        // Only the heap record is released. Its descriptor now belongs to the copy in peer, which
        // is why owned is set next.
        tazu_mem_release(new_socket->allocator, new_socket);
        peer->owned = true;
        // Done only once the record has reached its final place. Moving the unique_ptr into the
        // deque later does not move the LoopSocket, so the pointers given out here stay valid.
        EXPECT_EQ(tazu_socket_assign_to_event_loop(&peer->socket, self->loop), 0);
        EXPECT_EQ(tazu_socket_subscribe_to_readable_events(&peer->socket, LoopSocket::onReadable, peer.get()), 0);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->accepted.push_back(std::move(peer));
        // Raised after the push, so a test that sees a count of 1 can call peer(0).
        self->accepted_count++;
    }
    LoopSocket &peer(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        // An index not yet accepted throws std::out_of_range. The reference outlives the lock
        // because the LoopSocket is a heap object that stays in place.
        return *accepted.at(i);
    }
};

// A plain blocking client connected to 127.0.0.1:|port|, or -1.
inline int rawConnectLoopback(uint32_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Whether something listens on 127.0.0.1:|port| (from the kernel's table; connecting would disturb the listener).
inline bool tcpListeningOnLoopback(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[16];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port);
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // 0A is the listening state; a mere connection from the same address and port shows
        // another state and does not count.
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

// socat as the peer: an echo server (PIPE) for one connection on an ephemeral loopback port.
class SocatEcho {
public:
    SocatEcho() {
        // Lets the system pick a free port by binding to port 0, then closes the probe so that
        // socat can bind the same number.
        int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
        port = ntohs(addr.sin_port);
        close(probe);
        // Built before the fork, leaving the child nothing to do but start socat.
        std::string listen_arg = "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        pid = fork();
        if (pid == 0) {
            execlp("socat", "socat", "-T", "10", listen_arg.c_str(), "PIPE", static_cast<char *>(nullptr));
            // Reached only if socat could not be started. _exit ends the child without running the
            // exit handlers it inherited from the test process; ready then finds no listener.
            _exit(127);
        }
    }
    ~SocatEcho() { stop(); }
    void stop() {
        // The check matters, because kill with a pid of -1 would signal every process it may
        // reach. Resetting pid afterwards makes a second stop, such as the destructor's, do
        // nothing.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            // Collects the child, so no zombie process remains.
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
    [[nodiscard]] bool ready() const {
        // Gives false at once if the fork failed, and otherwise waits for the port to show up as
        // listening.
        return pid > 0 && Signal::waitFor([this] { return tcpListeningOnLoopback(port); });
    }
    uint16_t port = 0;
    pid_t pid = -1;
};

} // namespace iotest
