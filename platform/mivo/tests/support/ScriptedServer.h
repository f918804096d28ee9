/*
 * Plays the remote side of a session in memory. MemoryConnector::connect() makes a transport pair,
 * configures a new ScriptedServer, attaches it to one end and returns the other end to the client.
 * Bytes from the client reach transportReceived(), which decodes them, records each message as
 * JSON, wakes the waiting test and then answers through send(). Each class guards its records with
 * its own mutex, but the server's public settings are read without it, so they belong in the
 * configure callback, which runs before attach().
 */
#pragma once

#include "platform/async/Task.h"
#include "platform/async/WaitList.h"
#include "platform/remoting/MemoryTransport.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportError.h"

#include "support/MessageJson.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::mivo::testsupport {

namespace remoting = platform::remoting;

// The server's half of a memory connection, played by a test: it answers the hello (accepting the expected token),
// probes, pings, layout requests and channel opens as an instance would, writes down every message it receives as
// JSON, and sends what the test tells it to.
class ScriptedServer final : public remoting::TransportReceiver, public std::enable_shared_from_this<ScriptedServer> {
public:
    std::string expectedToken = "secret-token";
    std::string serverExtension = R"({"reconnectInfo":{"enabled":true}})";
    bool answerPings = true;
    // When false, the hello is kept in held_ and the client stays unanswered until
    // answerHeldHello().
    bool answerHello = true;
    bool answerProbes = true;

    void attach(std::shared_ptr<remoting::MemoryTransport> end) {
        {
            std::lock_guard lock(mutex_);
            end_ = std::move(end);
        }
        // Needs the server to be owned by a shared_ptr already, otherwise the weak pointer is
        // empty. Called after the lock is released, because transportReceived() and
        // transportClosed() take mutex_ themselves.
        end_->start(weak_from_this());
    }

    void send(const remoting::Message &message) {
        // The pointer is copied under the lock and used after it, so mutex_ is free while the
        // transport sends. Before attach() there is no end and the message is dropped.
        std::shared_ptr<remoting::MemoryTransport> end;
        {
            std::lock_guard lock(mutex_);
            end = end_;
        }
        if (end) {
            (void)end->send(remoting::encodeMessage(message));
        }
    }
    void close() {
        std::lock_guard lock(mutex_);
        if (end_) {
            end_->close();
        }
    }

    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override {
        decoder_.feed(bytes, endsMessage);
        // One chunk can complete several messages or none; the loop runs until the decoder has no
        // whole message left.
        while (const auto *m = decoder_.next()) {
            auto json = remoting::testsupport::MessageJson::of(*m);
            {
                // Recorded before it is answered, so a test that sees the effect of a reply will
                // find the request in received(). The lock ends before answer(), which takes the
                // same non-recursive mutex in send() and close().
                std::lock_guard lock(mutex_);
                received_.push_back(json);
            }
            changed_.notify_all();
            answer(*m);
        }
    }
    void transportClosed(std::string_view) override {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    // Returns copies, so the caller can inspect them while more messages arrive. An empty type
    // selects all of them.
    [[nodiscard]] std::vector<nlohmann::json> received(const std::string &type = {}) const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto &m : received_) {
            if (type.empty() || m["type"] == type) {
                out.push_back(m);
            }
        }
        return out;
    }
    // Waits at most |limit| until |count| messages of |type| have come.
    bool
    waitFor(const std::string &type, std::size_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // Counts everything recorded since the start or the last clear(), not just what comes
        // after this call. With two messages of the type already there, a count of 2 returns at
        // once and a count of 3 waits for one more; the result is false if the limit passes first.
        return changed_.wait_for(lock, limit, [&] {
            std::size_t n = 0;
            for (const auto &m : received_) {
                n += m["type"] == type ? 1 : 0;
            }
            return n >= count;
        });
    }
    // Answers the hello that came while answerHello was false, as it would have been answered.
    void answerHeldHello() {
        std::optional<HeldHello> held;
        {
            std::lock_guard lock(mutex_);
            // Taking the hello out makes a second call do nothing. The answer is sent after the
            // lock is released, since send() locks mutex_ again.
            held = std::exchange(held_, std::nullopt);
        }
        if (held) {
            answerHelloWith(held->transport, held->token, held->capabilities);
        }
    }
    bool waitClosed(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // True at once if the close has already come, as closed_ is never reset.
        return changed_.wait_for(lock, limit, [&] { return closed_; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

private:
    // What answerHelloWith() needs from a hello, held by value so that it outlasts the decoded
    // message.
    struct HeldHello {
        remoting::TransportKind transport;
        std::string token;
        std::uint32_t capabilities;
    };

    void answerHelloWith(remoting::TransportKind transport, std::string_view token, std::uint32_t capabilities) {
        remoting::ServerHello reply;
        reply.transport = transport;
        // The refusal is sent before the close, so that the client can read the reason and not
        // just lose its connection.
        if (token != expectedToken) {
            reply.refused = true;
            reply.version = 0;
            reply.reason = 6;
            reply.message = "wrong token";
            send(reply);
            close();
            return;
        }
        // Returns the client's own capabilities, so everything it offered counts as agreed.
        reply.capabilities = capabilities;
        reply.maxHeadWidth = 3840;
        reply.maxHeadHeight = 2160;
        reply.maxHeads = 2;
        reply.extensionData = serverExtension;
        send(reply);
    }

    // Runs on the thread that delivered the bytes, with mutex_ free. A message of a kind not
    // handled here is recorded but gets no reply.
    void answer(const remoting::Message &m) {
        if (const auto *hello = std::get_if<remoting::ClientHello>(&m)) {
            if (!answerHello) {
                std::lock_guard lock(mutex_);
                // There is room for one hello; a later one would replace it.
                held_ = HeldHello{hello->transport, std::string(hello->authToken), hello->capabilities};
                return;
            }
            answerHelloWith(hello->transport, hello->authToken, hello->capabilities);
        } else if (const auto *probe = std::get_if<remoting::Probe>(&m)) {
            // An unanswered probe also leaves the connection open. An answered one gets its nonce
            // back and then the close, so a probe's connection serves one exchange.
            if (!answerProbes) {
                return;
            }
            send(remoting::ProbeReply{probe->nonce});
            close();
        } else if (const auto *ping = std::get_if<remoting::Ping>(&m)) {
            if (answerPings) {
                // Both time fields repeat the ping's timestamp, so no clock of the server's enters
                // the reply.
                send(remoting::Pong{ping->id, ping->timestamp, ping->timestamp});
            }
        } else if (const auto *request = std::get_if<remoting::LayoutRequest>(&m)) {
            // Grants the heads exactly as requested, without comparing them to the limits sent in
            // the hello.
            send(remoting::Layout{request->requestId, request->heads});
        } else if (const auto *open = std::get_if<remoting::ChannelOpen>(&m)) {
            send(remoting::ChannelStatus{open->channelId, remoting::ChannelStatus::Status::opened});
        } else if (const auto *close = std::get_if<remoting::ChannelClose>(&m)) {
            send(remoting::ChannelStatus{close->channelId, remoting::ChannelStatus::Status::closed});
        } else if (const auto *data = std::get_if<remoting::ChannelData>(&m)) {
            send(*data); // echo
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<remoting::MemoryTransport> end_;
    // Used without mutex_, so chunks must be delivered one at a time.
    remoting::MessageDecoder decoder_{remoting::Sender::client};
    std::vector<nlohmann::json> received_;
    bool closed_ = false;
    std::optional<HeldHello> held_;
};

// Connects every WEBSOCKET transport to a new scripted server (the last one made is server()). The first |failures|
// connections fail as a refused TCP connection would; with |holdFirst| the first one is had only at release().
class MemoryConnector final : public remoting::TransportConnector {
public:
    platform::async::Task<std::shared_ptr<remoting::Transport>>
    connect(const remoting::TransportEndpoint &endpoint) override {
        bool fail = false;
        bool hold = false;
        {
            std::lock_guard lock(mutex_);
            // Must be read before the push below: the first attempt is the one that finds the list
            // empty. An attempt that fails counts too, so with failures = 1 and holdFirst the
            // first throws and the second is not held.
            hold = holdFirst && endpoints_.empty();
            endpoints_.push_back(endpoint);
            fail = failures > 0;
            // With failures = 2 the count goes 2, 1, 0 over two failing attempts, and the third
            // connects.
            failures -= fail ? 1 : 0;
        }
        if (fail) {
            // The endpoint is already recorded but no server is made, so endpoints() can be longer
            // than connections().
            throw remoting::TransportError(remoting::TransportError::Code::connectFailed, "connection refused");
        }
        auto [client, server] = remoting::MemoryTransport::pair();
        auto s = std::make_shared<ScriptedServer>();
        if (configure) {
            // Comes before attach(), so the settings are final when the first message arrives.
            configure(*s);
        }
        s->attach(server);
        {
            std::lock_guard lock(mutex_);
            // Listed before any hold, so a test can reach the server while the client is still
            // waiting for its transport.
            servers_.push_back(s);
        }
        if (hold) {
            // The condition is a flag that stays set, so it still holds for a connection that gets
            // here after release().
            auto held = gate_.wait([this] {
                std::lock_guard lock(mutex_);
                return released_;
            });
            co_await std::move(held);
        }
        co_return client;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        // Notified after the lock is released, because the gate's condition takes mutex_ itself.
        gate_.notify();
    }

    [[nodiscard]] std::shared_ptr<ScriptedServer> server() const {
        std::lock_guard lock(mutex_);
        return servers_.empty() ? nullptr : servers_.back();
    }
    // Counts the connections that were made, from 0; failed attempts take no index. Null beyond
    // the last.
    [[nodiscard]] std::shared_ptr<ScriptedServer> server(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < servers_.size() ? servers_[index] : nullptr;
    }
    [[nodiscard]] std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return servers_.size();
    }
    // Where each connection went.
    [[nodiscard]] std::vector<remoting::TransportEndpoint> endpoints() const {
        std::lock_guard lock(mutex_);
        return endpoints_;
    }

    std::function<void(ScriptedServer &)> configure;
    int failures = 0;
    bool holdFirst = false;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ScriptedServer>> servers_;
    std::vector<remoting::TransportEndpoint> endpoints_;
    bool released_ = false;
    platform::async::WaitList gate_;
};

} // namespace platform::mivo::testsupport
