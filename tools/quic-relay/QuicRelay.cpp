// quic-relay: QUIC in front of the simulator's instance.
//
//     quic-relay --certificate PEM --key PEM --ca PEM --target wss://HOST:PORT/PATH [--listen ADDRESS] [--port N]
//
// Listens for QUIC (docs/remoting-protocol.md: its ALPN, one bidirectional stream) on a UDP port of ADDRESS
// (127.0.0.1, an ephemeral port unless --port), prints "PORT <n>" once it does, and serves until its standard input
// closes. Each connection gets a websocket of its own to the target, verified against the CA file; the client's
// stream is cut into protocol messages by their 12-byte headers, each sent as one websocket message, and what the
// instance sends goes back on the stream as it comes. Either side's end ends the other.

#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/QuicListener.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/TransportReceiver.h"
#include "platform/remoting/WebSocketConnector.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace remoting = platform::remoting;

// The wire's header and its ceiling (docs/remoting-protocol.md, "Framing").
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint32_t kMaxPayload = 16u * 1024u * 1024u;
// Messages the client may send before the instance's websocket is up.
constexpr std::size_t kMaxWaiting = 64;

class Pair;

std::mutex pairsMutex;
std::set<std::shared_ptr<Pair>> pairs;

// One client: its QUIC transport and the websocket to the instance.
class Pair : public std::enable_shared_from_this<Pair> {
public:
    explicit Pair(std::shared_ptr<remoting::Transport> quic) : quic_(std::move(quic)) {}

    void start(remoting::TransportEndpoint target, std::shared_ptr<remoting::TransportConnector> connector) {
        auto self = shared_from_this();
        fromClient_ = std::make_shared<FromClient>(self);
        fromInstance_ = std::make_shared<FromInstance>(self);
        quic_->start(fromClient_);
        platform::async::spawn(
            platform::async::ThreadPool::shared(), [self, target, connector]() -> platform::async::Task<void> {
                std::shared_ptr<remoting::Transport> ws;
                try {
                    ws = co_await connector->connect(target);
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "quic-relay: the instance: %s\n", e.what());
                }
                self->attach(std::move(ws));
            });
    }

private:
    // The client's stream, cut into messages.
    class FromClient final : public remoting::TransportReceiver {
    public:
        explicit FromClient(std::weak_ptr<Pair> pair) : pair_(std::move(pair)) {}
        void transportReceived(std::span<const std::byte> bytes, bool) override {
            auto pair = pair_.lock();
            while (pair && !bytes.empty()) {
                if (message_.size() < kHeaderSize) {
                    const auto n = std::min(kHeaderSize - message_.size(), bytes.size());
                    message_.insert(message_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                    bytes = bytes.subspan(n);
                    if (message_.size() < kHeaderSize) {
                        return;
                    }
                    std::uint32_t length = 0;
                    for (int i = 3; i >= 0; --i) {
                        length = (length << 8) | static_cast<std::uint8_t>(message_[8 + static_cast<std::size_t>(i)]);
                    }
                    if (length > kMaxPayload) {
                        pair->end(); // the instance would refuse it; nothing of it is read
                        return;
                    }
                    need_ = kHeaderSize + length;
                }
                const auto n = std::min(need_ - message_.size(), bytes.size());
                message_.insert(message_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                bytes = bytes.subspan(n);
                if (message_.size() == need_) {
                    pair->up(std::exchange(message_, {}));
                }
            }
        }
        void transportClosed(std::string_view) override {
            if (auto pair = pair_.lock()) {
                pair->end();
            }
        }

    private:
        std::weak_ptr<Pair> pair_;
        std::vector<std::byte> message_;
        std::size_t need_ = kHeaderSize;
    };

    // The instance's messages, onto the stream as they come.
    class FromInstance final : public remoting::TransportReceiver {
    public:
        explicit FromInstance(std::weak_ptr<Pair> pair) : pair_(std::move(pair)) {}
        void transportReceived(std::span<const std::byte> bytes, bool) override {
            if (auto pair = pair_.lock(); pair && !pair->quic_->send(bytes)) {
                pair->end();
            }
        }
        void transportClosed(std::string_view) override {
            if (auto pair = pair_.lock()) {
                pair->end();
            }
        }

    private:
        std::weak_ptr<Pair> pair_;
    };

    void attach(std::shared_ptr<remoting::Transport> ws) {
        std::vector<std::vector<std::byte>> waiting;
        {
            std::lock_guard lock(mutex_);
            if (ended_ || !ws) {
                ended_ = true;
            } else {
                ws_ = ws;
                waiting = std::move(waiting_);
            }
        }
        if (!ws_) {
            if (ws) {
                ws->close();
            }
            end();
            return;
        }
        ws->start(fromInstance_);
        for (const auto &message : waiting) {
            if (!ws->send(message)) {
                end();
                return;
            }
        }
    }

    void up(std::vector<std::byte> message) {
        std::shared_ptr<remoting::Transport> ws;
        {
            std::lock_guard lock(mutex_);
            if (ended_) {
                return;
            }
            if (!ws_) {
                if (waiting_.size() >= kMaxWaiting) {
                    ended_ = true;
                } else {
                    waiting_.push_back(std::move(message));
                    return;
                }
            }
            ws = ws_;
        }
        if (!ws || !ws->send(message)) {
            end();
        }
    }

    // Either side's end: both close (each after what it has queued), and the pair is forgotten.
    void end() {
        std::shared_ptr<remoting::Transport> ws;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            ws = ws_;
        }
        quic_->close();
        if (ws) {
            ws->close();
        }
        auto self = shared_from_this();
        std::lock_guard lock(pairsMutex);
        pairs.erase(self);
    }

    std::shared_ptr<remoting::Transport> quic_;
    std::shared_ptr<FromClient> fromClient_;
    std::shared_ptr<FromInstance> fromInstance_;
    std::mutex mutex_;
    std::shared_ptr<remoting::Transport> ws_;
    std::vector<std::vector<std::byte>> waiting_;
    bool ended_ = false;
};

[[noreturn]] void usage(const char *why) {
    std::fprintf(
        stderr,
        "quic-relay: %s\nusage: quic-relay --certificate PEM --key PEM --ca PEM --target wss://HOST:PORT/PATH "
        "[--listen ADDRESS] [--port N]\n",
        why);
    std::exit(2);
}

// "wss://host:port/path" (an IPv6 host in brackets).
remoting::TransportEndpoint targetOf(const std::string &url) {
    const std::string scheme = "wss://";
    if (url.rfind(scheme, 0) != 0) {
        usage("the target is a wss:// URL");
    }
    const auto rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    remoting::TransportEndpoint at;
    at.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    if (colon == std::string::npos || colon + 1 == authority.size()) {
        usage("the target names its port");
    }
    at.host = authority.substr(0, colon);
    if (at.host.size() > 2 && at.host.front() == '[' && at.host.back() == ']') {
        at.host = at.host.substr(1, at.host.size() - 2);
    }
    const long port = std::strtol(authority.c_str() + colon + 1, nullptr, 10);
    if (port <= 0 || port > 65535) {
        usage("the target's port is 1 to 65535");
    }
    at.port = static_cast<std::uint16_t>(port);
    return at;
}

} // namespace

int main(int argc, char **argv) {
    std::map<std::string, std::string> options{{"--listen", "127.0.0.1"}, {"--port", "0"}};
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc || std::strncmp(argv[i], "--", 2) != 0) {
            usage("every option takes a value");
        }
        options[argv[i]] = argv[i + 1];
        ++i;
    }
    for (const char *required : {"--certificate", "--key", "--ca", "--target"}) {
        if (options.find(required) == options.end()) {
            usage("an option is missing");
        }
    }
    auto target = targetOf(options["--target"]);
    target.caFile = options["--ca"];
    remoting::TransportFactory factory;
    std::shared_ptr<remoting::TransportConnector> connector = remoting::WebSocketConnector::registerWith(factory);

    remoting::QuicListener::Options listen;
    listen.address = options["--listen"];
    listen.port = static_cast<std::uint16_t>(std::strtol(options["--port"].c_str(), nullptr, 10));
    listen.certificateFile = options["--certificate"];
    listen.keyFile = options["--key"];
    listen.alpn = {remoting::QuicConnector::kAlpn};
    std::unique_ptr<remoting::QuicListener> listener;
    try {
        listener =
            remoting::QuicListener::listen(listen, [target, connector](std::shared_ptr<remoting::Transport> quic) {
                auto pair = std::make_shared<Pair>(std::move(quic));
                {
                    std::lock_guard lock(pairsMutex);
                    pairs.insert(pair);
                }
                pair->start(target, connector);
            });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quic-relay: %s\n", e.what());
        return 1;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(listener->port()));
    std::fflush(stdout);

    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    listener.reset();
    return 0;
}
