/*
 * Runs the QUIC module's closures, timers and UDP sockets on one event loop that is built at first
 * use. Posted jobs and armed timers are heap tasks that the loop hands back to a static fn, which
 * frees them whether they ran or were cancelled. A socket is opened, then started; readiness
 * events then reach readAll(), which passes datagrams to the received callback until the socket is
 * empty, fails or is stopped. Callbacks may re-arm a timer or stop a socket from inside, so shared
 * pointers and members are cleared before or rechecked after they run.
 */
#include "QuicLoop.h"

#include "platform/core/CallbackGuard.h"
#include "platform/remoting/TransportError.h"

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/task_scheduler.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/io.h>

#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace platform::remoting::quic {

namespace {

// One closure run once on the loop; freed after it ran or was cancelled.
struct Job {
    tazu_task task{};
    std::function<void()> run;

    static void fn(tazu_task *, void *arg, tazu_task_status status) {
        auto *job = static_cast<Job *>(arg);
        if (status == TAZU_TASK_STATUS_RUN_READY) {
            platform::core::guardCallback("a QUIC loop job", [&] { job->run(); });
        }
        // Reached for a cancelled task too, so a closure that did not run still releases what it
        // captured.
        delete job;
    }
};

// What the kernel may hold for a socket: room for a burst of a fast stream on loopback.
constexpr int kSocketBuffer = 4 * 1024 * 1024;

// The error comes by value, so the string work here cannot change it even if it touches errno.
std::string systemError(const char *what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

Loop &Loop::shared() {
    static Loop *loop = new Loop(); // reachable for the whole process: sockets may still end while it exits
    return *loop;
}

Loop::Loop() {
    tazu_io_library_init(tazu_default_allocator());
    // One loop in the group, so jobs, timers and socket events share a thread and need no locks
    // among themselves.
    tazu_event_loop_group *group = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, nullptr);
    loop_ = tazu_event_loop_group_get_next_loop(group);
    tazu_host_resolver_default_options options{8, group, nullptr, nullptr};
    resolver_ = tazu_host_resolver_new_default(tazu_default_allocator(), &options);
}

void Loop::post(std::function<void()> job) {
    auto *j = new Job;
    j->run = std::move(job);
    tazu_task_init(&j->task, &Job::fn, j, "quic_job");
    // From here the task owns the job: the loop thread may have run and freed it before this call
    // returns, so j must not be used again.
    tazu_event_loop_schedule_task_now(loop_, &j->task);
}

bool Loop::onLoopThread() const {
    return tazu_event_loop_thread_is_callers_thread(loop_);
}

std::uint64_t Loop::now() const {
    // The call's status is dropped, so this zero is the answer if no time is written.
    std::uint64_t now = 0;
    (void)tazu_event_loop_current_clock_time(loop_, &now);
    return now;
}

// The heap part of an armed timer. The timer's pending_ and this owner point at each other while
// it is armed; a null owner means cancelled.
struct Timer::Pending {
    tazu_task task{};
    std::function<void()> fire;
    Timer *owner = nullptr;

    static void fn(tazu_task *, void *arg, tazu_task_status status) {
        auto *pending = static_cast<Pending *>(arg);
        if (status == TAZU_TASK_STATUS_RUN_READY && pending->owner != nullptr) {
            // Cleared before the callback, so armed() is false inside it and a new arm() does not
            // cancel the task that is now running.
            pending->owner->pending_ = nullptr;
            // Moved to the stack so the task can be freed first. The callback may destroy the
            // timer, and nothing after it reads the timer or the task.
            auto fire = std::move(pending->fire);
            delete pending;
            platform::core::guardCallback("a QUIC timer", [&] { fire(); });
            return;
        }
        delete pending;
    }
};

Timer::~Timer() {
    cancel();
}

// Cancelling first keeps at most one task per timer. The time in at_ stays after the timer fires
// or is cancelled, so at() has meaning only while armed() is true.
void Timer::arm(std::uint64_t at, std::function<void()> fire) {
    cancel();
    auto *pending = new Pending;
    pending->fire = std::move(fire);
    pending->owner = this;
    tazu_task_init(&pending->task, &Pending::fn, pending, "quic_timer");
    pending_ = pending;
    at_ = at;
    // The time is absolute, not a delay: now() + 5,000,000 fires about 5 ms from now.
    tazu_event_loop_schedule_task_future(Loop::shared().loop(), &pending->task, at);
}

void Timer::cancel() {
    if (pending_ == nullptr) {
        return;
    }
    // The task runs at once as cancelled, and frees itself.
    Pending *pending = std::exchange(pending_, nullptr);
    // The link is cut before the cancel, because the task's fn runs inside that call and must not
    // reach back into the timer.
    pending->owner = nullptr;
    tazu_event_loop_cancel_task(Loop::shared().loop(), &pending->task);
}

// What the loop holds for a started socket. Its pointer is weak, so a subscription alone does not
// keep the socket alive.
struct UdpSocket::Subscription {
    tazu_io_handle handle{};
    std::weak_ptr<UdpSocket> socket;

    static void onEvent(tazu_event_loop *, tazu_io_handle *, int events, void *data) {
        auto *subscription = static_cast<Subscription *>(data);
        auto socket = subscription->socket.lock();
        if (!socket) {
            return;
        }
        // An error event takes the same path, since recvfrom() is what fetches the socket's
        // pending error.
        if ((events & (TAZU_IO_EVENT_TYPE_READABLE | TAZU_IO_EVENT_TYPE_ERROR)) != 0) {
            // A callback under this call may stop the socket, which deletes the subscription, so
            // nothing may read it afterwards.
            socket->readAll();
        }
    }
};

std::shared_ptr<UdpSocket> UdpSocket::open(
    int family, const sockaddr *local, socklen_t localLength, const sockaddr *remote, socklen_t remoteLength) {
    auto socket = std::shared_ptr<UdpSocket>(new UdpSocket());
    socket->fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket->fd_ < 0) {
        throw TransportError(TransportError::Code::connectFailed, systemError("QUIC: the UDP socket", errno));
    }
    (void)::setsockopt(socket->fd_, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    (void)::setsockopt(socket->fd_, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    if (local != nullptr && ::bind(socket->fd_, local, localLength) != 0) {
        // errno is read while the exception is built, before unwinding destroys the socket and
        // closes its descriptor.
        throw TransportError(TransportError::Code::connectFailed, systemError("QUIC: binding the UDP socket", errno));
    }
    // Connecting a UDP socket sends nothing: it fixes the peer and lets the kernel report that
    // peer's ICMP errors on this descriptor.
    if (remote != nullptr && ::connect(socket->fd_, remote, remoteLength) != 0) {
        throw TransportError(TransportError::Code::connectFailed, systemError("QUIC: the server's address", errno));
    }
    // The length is the buffer's capacity going in and the address's real size coming out: 128
    // becomes 16 for IPv4 on Linux.
    socket->localLength_ = sizeof socket->local_;
    if (::getsockname(socket->fd_, reinterpret_cast<sockaddr *>(&socket->local_), &socket->localLength_) != 0) {
        throw TransportError(TransportError::Code::connectFailed, systemError("QUIC: the socket's address", errno));
    }
    return socket;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    delete subscription_;
}

void UdpSocket::start(Received received, Failed failed) {
    received_ = std::move(received);
    failed_ = std::move(failed);
    subscription_ = new Subscription;
    subscription_->handle.data.fd = fd_;
    // This needs a shared_ptr to own the socket already, which open() sees to.
    subscription_->socket = weak_from_this();
    (void)tazu_event_loop_subscribe_to_io_events(
        Loop::shared().loop(),
        &subscription_->handle,
        TAZU_IO_EVENT_TYPE_READABLE,
        &Subscription::onEvent,
        subscription_);
}

void UdpSocket::stop() {
    // The callbacks stay: one of them may be the caller.
    if (subscription_ != nullptr) {
        (void)tazu_event_loop_unsubscribe_from_io_events(Loop::shared().loop(), &subscription_->handle);
        // Unsubscribed and freed before the descriptor is closed, as the kernel may give the same
        // number to the next file opened. Both members are reset, so a second stop() does nothing.
        delete std::exchange(subscription_, nullptr);
    }
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

std::uint16_t UdpSocket::port() const noexcept {
    if (local_.ss_family == AF_INET6) {
        // Ports are stored in network byte order: the bytes 0x11 0x51 read as 4433.
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&local_)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in *>(&local_)->sin_port);
}

void UdpSocket::send(std::span<const std::uint8_t> datagram, const sockaddr *to, socklen_t toLength) {
    if (fd_ < 0) {
        return;
    }
    ssize_t n = 0;
    do {
        n = ::sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT, to, to != nullptr ? toLength : 0);
    } while (n < 0 && errno == EINTR);
}

void UdpSocket::readAll() {
    // Kept alive by the caller's lock of the subscription's pointer; the loop is edge-triggered: read to the end, or
    // until a callback stops the socket.
    static thread_local std::array<std::uint8_t, 65536> buffer;
    while (fd_ >= 0 && received_) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(
            fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLength);
        // Zero is an empty datagram, not the end of a stream, so it goes on to the callback as an
        // empty span.
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return;
            }
            if (failed_) {
                failed_(error);
            }
            return;
        }
        received_(
            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
            reinterpret_cast<const sockaddr *>(&from),
            fromLength);
    }
}

} // namespace platform::remoting::quic
