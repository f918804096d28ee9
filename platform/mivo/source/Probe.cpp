/*
 * Finds out which endpoints of a list answer a probe message within a time limit. probe() parses
 * the targets before anything starts, then builds one shared Round and spawns a probeOne()
 * coroutine for each endpoint it does not rule out at once. The coroutine connects, registers its
 * transport with the round and sends a nonce; its ProbeReceiver matches the reply and calls
 * settle(). The last settled endpoint or the timer leads to finish(), which closes the transports
 * and calls the handler, both outside the round's mutex.
 */
#include "platform/mivo/Mivo.h"

#include "Log.h"

#include "platform/async/Clock.h"
#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"
#include "platform/remoting/TransportFactory.h"

#include <charconv>
#include <mutex>
#include <random>

namespace platform::mivo {

namespace remoting = platform::remoting;

namespace {

constexpr std::uint16_t kDefaultPort = 443;

struct Target {
    std::string host;
    std::uint16_t port = kDefaultPort;
};

// Takes decimal digits only, up to the end of the text, from 1 to 65535: "443x" stops short of the
// end, "70000" is over the limit, and a number too large for |value| comes back with an error
// code.
std::optional<std::uint16_t> portOf(std::string_view text) {
    unsigned value = 0;
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// "host", "host:port", "[v6]" or "[v6]:port"; with several colons and no brackets, an IPv6 literal without port.
std::optional<Target> parseTarget(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // For "[::1]:8443" close is 4, so the host is the 3 characters "::1" and rest is ":8443". "[]"
    // has close at 1 and is refused for its empty host.
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        Target t{std::string(text.substr(1, close - 1))};
        const auto rest = text.substr(close + 1);
        if (rest.empty()) {
            return t;
        }
        if (rest.front() != ':') {
            return std::nullopt;
        }
        const auto port = portOf(rest.substr(1));
        if (!port) {
            return std::nullopt;
        }
        t.port = *port;
        return t;
    }
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons == 0) {
        return Target{std::string(text)};
    }
    if (colons > 1) {
        return Target{std::string(text)};
    }
    const auto colon = text.find(':');
    const auto port = portOf(text.substr(colon + 1));
    if (colon == 0 || !port) {
        return std::nullopt;
    }
    return Target{std::string(text.substr(0, colon)), *port};
}

// Returns the process-wide options together with the lock that guards them; the reference may be
// used only while the caller still holds |lock|.
Mivo::ProbeOptions &probeOptions(std::unique_lock<std::mutex> &lock) {
    static std::mutex mutex;
    static Mivo::ProbeOptions options;
    lock = std::unique_lock(mutex);
    return options;
}

// One probe() call: settles each endpoint once, and hands the reachable ones over once, at the last answer or the
// time-out, whichever comes first.
struct Round : std::enable_shared_from_this<Round> {
    std::vector<ProbeEndpoint> endpoints;
    Mivo::ProbeHandler handler;
    std::mutex mutex;
    // Runs parallel to endpoints, index for index; an entry leaves -1 once and then stays as it
    // is.
    std::vector<int> results; // -1 open, 0 unreachable, 1 reachable
    std::size_t open = 0;
    bool finished = false;
    platform::async::Clock::TimerId timer = 0;
    std::vector<std::shared_ptr<remoting::Transport>> transports;
    // Strong references for the life of the round. The receivers point back weakly, so the two do
    // not keep each other alive.
    std::vector<std::shared_ptr<remoting::TransportReceiver>> receivers;

    // Counts only the first answer for an index, and none after finish(): a reply followed by the
    // transport's closing leaves the endpoint reachable. The lock is released before finish(),
    // which takes the same non-recursive mutex.
    void settle(std::size_t index, bool reachable) {
        {
            std::lock_guard lock(mutex);
            if (finished || results[index] != -1) {
                return;
            }
            results[index] = reachable ? 1 : 0;
            if (--open > 0) {
                return;
            }
        }
        finish();
    }

    // The timer and the last settle() may both get here; |finished| lets only the first through.
    // Transports and handler are moved out under the lock and used after it, so that a transport
    // reporting its closing from within close() can enter settle() without a deadlock.
    void finish() {
        std::vector<ProbeEndpoint> reachable;
        std::vector<std::shared_ptr<remoting::Transport>> closing;
        Mivo::ProbeHandler h;
        {
            std::lock_guard lock(mutex);
            if (finished) {
                return;
            }
            finished = true;
            for (std::size_t i = 0; i < endpoints.size(); ++i) {
                if (results[i] == 1) {
                    reachable.push_back(endpoints[i]);
                }
            }
            closing = std::move(transports);
            h = std::move(handler);
        }
        platform::async::Clock::system().cancel(timer);
        for (const auto &t : closing) {
            t->close();
        }
        detail::log(
            LogLevel::info,
            "probe: " + std::to_string(reachable.size()) + " of " + std::to_string(endpoints.size()) +
                " endpoints reachable");
        if (h) {
            h(std::move(reachable));
        }
    }
};

// Waits for the ProbeReply that carries its nonce.
class ProbeReceiver final : public remoting::TransportReceiver {
public:
    ProbeReceiver(std::weak_ptr<Round> round, std::size_t index, std::uint64_t nonce)
        : round_(std::move(round)), index_(index), nonce_(nonce) {}

    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override {
        bool answered = false;
        try {
            decoder_.feed(bytes, endsMessage);
            // One call may complete several messages or none, so the decoder is drained and a
            // match remembered. A protocol error cancels a match from the same call; the endpoint
            // then stays open until its transport closes or the round ends.
            while (const auto *m = decoder_.next()) {
                if (const auto *reply = std::get_if<remoting::ProbeReply>(m)) {
                    answered = answered || reply->nonce == nonce_;
                }
            }
        } catch (const remoting::ProtocolError &) {
            answered = false;
        }
        if (auto r = round_.lock(); r && answered) {
            r->settle(index_, true);
        }
    }
    void transportClosed(std::string_view) override {
        if (auto r = round_.lock()) {
            r->settle(index_, false);
        }
    }

private:
    std::weak_ptr<Round> round_;
    std::size_t index_;
    std::uint64_t nonce_;
    remoting::MessageDecoder decoder_{remoting::Sender::server};
};

platform::async::Task<void> probeOne(std::shared_ptr<Round> round, std::size_t index, remoting::TransportEndpoint at) {
    try {
        auto transport = co_await Mivo::transports().connect(remoting::TransportKind::webSocket, at);
        std::random_device random;
        const std::uint64_t nonce = (std::uint64_t{random()} << 32) | random();
        auto receiver = std::make_shared<ProbeReceiver>(round, index, nonce);
        {
            // The round may have ended during the connect. With the check and the registration
            // under one lock, either finish() finds this transport and closes it, or it is closed
            // here.
            std::lock_guard lock(round->mutex);
            if (round->finished) {
                transport->close();
                co_return;
            }
            round->transports.push_back(transport);
            round->receivers.push_back(receiver);
        }
        transport->start(receiver);
        if (!transport->send(remoting::encodeMessage(remoting::Probe{remoting::ProtocolKind::mivo, nonce}))) {
            round->settle(index, false);
        }
    } catch (const std::exception &) {
        round->settle(index, false);
    }
}

} // namespace

void Mivo::setProbeOptions(ProbeOptions options) {
    std::unique_lock<std::mutex> lock;
    probeOptions(lock) = std::move(options);
}

bool Mivo::probe(std::vector<ProbeEndpoint> endpoints, std::uint32_t timeoutMs, ProbeHandler handler) {
    std::vector<Target> targets;
    for (const auto &e : endpoints) {
        // One bad target refuses the whole call before any timer or connection exists, and the
        // handler is not called.
        auto t = parseTarget(e.target);
        if (!t) {
            detail::log(LogLevel::error, "probe refused: a target cannot be parsed");
            return false;
        }
        targets.push_back(std::move(*t));
    }
    ProbeOptions options;
    {
        std::unique_lock<std::mutex> lock;
        options = probeOptions(lock);
    }
    auto round = std::make_shared<Round>();
    round->endpoints = std::move(endpoints);
    round->handler = std::move(handler);
    round->results.assign(targets.size(), -1);
    round->open = targets.size();
    if (targets.empty()) {
        // Without endpoints no settle() would ever lead to finish(), so it is posted directly and
        // the handler gets an empty list.
        platform::async::ThreadPool::shared().post([round] { round->finish(); });
        return true;
    }
    {
        // Held while the timer is set: with a very short time-out finish() may start on another
        // thread at once, and it then waits here until |timer| is stored.
        std::lock_guard lock(round->mutex);
        round->timer = platform::async::Clock::system().scheduleAfter(
            std::chrono::milliseconds(timeoutMs), [round] { round->finish(); });
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (round->endpoints[i].transportType == 1) {
            // QUIC is not offered: such an endpoint never answers.
            platform::async::ThreadPool::shared().post([round, i] { round->settle(i, false); });
            continue;
        }
        remoting::TransportEndpoint at{
            targets[i].host, targets[i].port, options.path, options.certificateStore.value_or(""), {}};
        // A target that never answers is given up with the round.
        at.connectTimeout = std::chrono::milliseconds(timeoutMs);
        // probeOne() takes its arguments by value, so they live in the coroutine's frame and do
        // not depend on this lambda staying alive.
        platform::async::spawn(
            platform::async::ThreadPool::shared(), [round, i, at = std::move(at)]() { return probeOne(round, i, at); });
    }
    return true;
}

} // namespace platform::mivo
