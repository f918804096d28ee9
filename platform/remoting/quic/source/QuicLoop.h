#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <sys/socket.h>

struct tazu_event_loop;
struct tazu_host_resolver;

namespace platform::remoting::quic {

// The event loop every QUIC socket and timer of the process runs on: one thread of the C runtime, with its host
// resolver, made at first use and kept for the process.
class Loop {
public:
    static Loop &shared();

    [[nodiscard]] tazu_event_loop *loop() const noexcept { return loop_; }
    [[nodiscard]] tazu_host_resolver *resolver() const noexcept { return resolver_; }

    // Runs |job| on the loop thread, later (never inside this call). Any thread.
    void post(std::function<void()> job);
    [[nodiscard]] bool onLoopThread() const;
    // The loop's clock in nanoseconds: the one ngtcp2's time stamps and the timers are on.
    [[nodiscard]] std::uint64_t now() const;

private:
    Loop();
    tazu_event_loop *loop_ = nullptr;
    tazu_host_resolver *resolver_ = nullptr;
};

// A one-shot timer on the loop: arm() replaces the one pending. Loop thread only.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // |fire| runs at |at| (the loop's clock) unless cancelled or re-armed first.
    void arm(std::uint64_t at, std::function<void()> fire);
    void cancel();
    [[nodiscard]] bool armed() const noexcept { return pending_ != nullptr; }
    [[nodiscard]] std::uint64_t at() const noexcept { return at_; }

    struct Pending;

private:
    Pending *pending_ = nullptr;
    std::uint64_t at_ = 0;
};

// A non-blocking UDP socket on the loop: datagrams in as they come, out at once (a datagram the kernel cannot take is
// dropped, as the network would drop it; QUIC sends it again). Loop thread only, but for open().
class UdpSocket : public std::enable_shared_from_this<UdpSocket> {
public:
    // A datagram from |from|; the bytes are valid during the call only.
    using Received =
        std::function<void(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength)>;
    // The socket failed (errno: ECONNREFUSED for a connected socket whose peer's port is closed).
    using Failed = std::function<void(int error)>;

    // A socket of |family|, bound to |local| (any port when null or port 0) and, when |remote| is given, connected
    // to it. Throws TransportError (connectFailed) with the system's reason.
    static std::shared_ptr<UdpSocket>
    open(int family, const sockaddr *local, socklen_t localLength, const sockaddr *remote, socklen_t remoteLength);
    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    // Starts reading: the callbacks run on the loop thread until stop().
    void start(Received received, Failed failed);
    // Unsubscribes and closes the descriptor; nothing is called after it.
    void stop();

    // To |to|, or to the connected peer when null.
    void send(std::span<const std::uint8_t> datagram, const sockaddr *to, socklen_t toLength);

    [[nodiscard]] const sockaddr *local() const noexcept { return reinterpret_cast<const sockaddr *>(&local_); }
    [[nodiscard]] socklen_t localLength() const noexcept { return localLength_; }
    [[nodiscard]] std::uint16_t port() const noexcept;

    struct Subscription;

private:
    UdpSocket() = default;
    void readAll();

    int fd_ = -1;
    sockaddr_storage local_{};
    socklen_t localLength_ = 0;
    Received received_;
    Failed failed_;
    Subscription *subscription_ = nullptr;
};

} // namespace platform::remoting::quic
