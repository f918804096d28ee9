#include "platform/remoting/WebSocketConnector.h"

#include "platform/async/Continuation.h"
#include "platform/core/CallbackGuard.h"
#include "platform/remoting/TransportError.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/http/http.h>
#include <tazu/http/proxy.h>
#include <tazu/http/request_response.h>
#include <tazu/http/websocket.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::remoting {

namespace {

// What a transport may have queued and not yet written.
constexpr std::size_t kMaxQueuedBytes = 64u * 1024u * 1024u;
constexpr std::size_t kMaxQueuedMessages = 4096;
// Written messages whose entries are kept for the next sends, and the largest one kept: a running session's small
// messages (acknowledgements, input, pings) reuse them and allocate nothing.
constexpr std::size_t kSpareEntries = 64;
constexpr std::size_t kMaxSpareBytes = 64u * 1024u;
// The read window: room for the largest protocol message at any time.
constexpr std::size_t kReadWindow = 32u * 1024u * 1024u;

tazu_byte_cursor cursorOf(const std::string &s) {
    return tazu_byte_cursor{s.size(), reinterpret_cast<std::uint8_t *>(const_cast<char *>(s.data()))};
}

std::string errorText(int code) {
    return std::string(tazu_error_name(code)) + ": " + tazu_error_str(code);
}

// The loop, resolver and bootstrap every websocket uses; made once, kept for the process.
struct Runtime {
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;

    static Runtime &shared() {
        static Runtime *runtime = [] {
            tazu_http_library_init(tazu_default_allocator());
            auto *r = std::make_unique<Runtime>().release(); // reachable for the whole process
            r->group = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, nullptr);
            tazu_host_resolver_default_options resolverOptions{8, r->group, nullptr, nullptr};
            r->resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
            tazu_client_bootstrap_options options{};
            options.event_loop_group = r->group;
            options.host_resolver = r->resolver;
            r->bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &options);
            return r;
        }();
        return *runtime;
    }
};

class WebSocketTransport;

// The C side's user data: lives from the connect until the connection's last callback.
struct Link {
    std::mutex mutex;
    std::shared_ptr<Link> self; // until the last callback
    std::optional<platform::async::Continuation<std::shared_ptr<Transport>>> pending;
    std::weak_ptr<WebSocketTransport> transport;
    std::string proxy; // the proxy's name for the error text, or empty
};

class WebSocketTransport final : public Transport, public std::enable_shared_from_this<WebSocketTransport> {
public:
    WebSocketTransport(tazu_websocket *websocket, std::shared_ptr<Link> link)
        : websocket_(websocket), link_(std::move(link)) {
        spare_.reserve(kSpareEntries);
    }
    ~WebSocketTransport() override {
        close();
        tazu_websocket_release(websocket_);
    }

    void start(std::weak_ptr<TransportReceiver> receiver) override {
        {
            std::lock_guard lock(mutex_);
            if (started_) {
                return;
            }
            started_ = true;
            receiver_ = std::move(receiver);
        }
        // The window opens only now, so nothing is delivered before the receiver is there.
        tazu_websocket_increment_read_window(websocket_, kReadWindow);
    }

    bool send(std::span<const std::byte> message) override {
        std::shared_ptr<Outgoing> entry;
        {
            std::lock_guard lock(mutex_);
            if (closing_ || queuedMessages_ >= kMaxQueuedMessages || queuedBytes_ + message.size() > kMaxQueuedBytes) {
                return false;
            }
            ++queuedMessages_;
            queuedBytes_ += message.size();
            if (!spare_.empty()) {
                entry = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!entry) {
            entry = std::make_shared<Outgoing>();
            entry->transport = weak_from_this();
        }
        // The copy the websocket masks its frame from (the caller's bytes go with the call); a reused entry keeps
        // its room.
        entry->bytes.assign(message.begin(), message.end());
        entry->self = entry;
        tazu_websocket_send_frame_options options{};
        options.payload_length = message.size();
        options.user_data = entry.get();
        // Masked while the websocket copies it into its messages: one pass over the bytes.
        options.payload = reinterpret_cast<const std::uint8_t *>(entry->bytes.data());
        options.on_complete = &WebSocketTransport::frameWritten;
        options.opcode = TAZU_WEBSOCKET_OPCODE_BINARY;
        options.fin = true;
        if (tazu_websocket_send_frame(websocket_, &options) != 0) {
            entry->self.reset();
            std::lock_guard lock(mutex_);
            --queuedMessages_;
            queuedBytes_ -= message.size();
            return false;
        }
        return true;
    }

    void close() override {
        bool now = false;
        {
            std::lock_guard lock(mutex_);
            if (closing_) {
                return;
            }
            closing_ = true;
            now = queuedMessages_ == 0;
        }
        if (now) {
            tazu_websocket_close(websocket_, false);
        } // else the last written frame closes it
    }

    [[nodiscard]] TransportKind kind() const override { return TransportKind::webSocket; }

    // The C callbacks, on the loop thread.
    void payload(std::span<const std::byte> data, bool endsMessage) {
        if (auto r = receiver()) {
            r->transportReceived(data, endsMessage);
        }
        if (!data.empty()) {
            tazu_websocket_increment_read_window(websocket_, data.size());
        }
    }
    void shutDown(int error) {
        std::weak_ptr<TransportReceiver> receiver;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            receiver = receiver_;
            receiver_.reset();
        }
        if (auto r = receiver.lock()) {
            r->transportClosed(error == 0 ? "closed" : errorText(error));
        }
    }

private:
    struct Outgoing {
        std::vector<std::byte> bytes;
        std::weak_ptr<WebSocketTransport> transport;
        std::shared_ptr<Outgoing> self; // until its frame is written or failed, then a spare of the transport's
    };

    std::shared_ptr<TransportReceiver> receiver() {
        std::lock_guard lock(mutex_);
        return receiver_.lock();
    }

    static void frameWritten(tazu_websocket *websocket, int, void *userData) {
        auto *entry = static_cast<Outgoing *>(userData);
        auto self = std::exchange(entry->self, nullptr);
        auto transport = entry->transport.lock();
        if (!transport) {
            return;
        }
        bool closeNow = false;
        {
            std::lock_guard lock(transport->mutex_);
            --transport->queuedMessages_;
            transport->queuedBytes_ -= entry->bytes.size();
            closeNow = transport->closing_ && transport->queuedMessages_ == 0;
            if (transport->spare_.size() < kSpareEntries && entry->bytes.capacity() <= kMaxSpareBytes) {
                transport->spare_.push_back(std::move(self));
            }
        }
        if (closeNow) {
            tazu_websocket_close(websocket, false);
        }
    }

    tazu_websocket *websocket_;
    std::shared_ptr<Link> link_;
    std::mutex mutex_;
    std::weak_ptr<TransportReceiver> receiver_;
    bool started_ = false;
    bool closing_ = false;
    std::size_t queuedMessages_ = 0;
    std::size_t queuedBytes_ = 0;
    std::vector<std::shared_ptr<Outgoing>> spare_; // written entries, reused by the next sends
};

std::shared_ptr<WebSocketTransport> transportOf(void *userData) {
    auto *link = static_cast<Link *>(userData);
    std::lock_guard lock(link->mutex);
    return link->transport.lock();
}

void onSetup(const tazu_websocket_on_connection_setup_data *setup, void *userData) {
    auto *link = static_cast<Link *>(userData);
    std::optional<platform::async::Continuation<std::shared_ptr<Transport>>> pending;
    std::shared_ptr<Link> keep;
    std::shared_ptr<WebSocketTransport> transport;
    {
        std::lock_guard lock(link->mutex);
        pending = std::exchange(link->pending, std::nullopt);
        keep = link->self;
        if (setup->error_code == 0 && setup->websocket != nullptr) {
            transport = std::make_shared<WebSocketTransport>(setup->websocket, keep);
            link->transport = transport;
        } else {
            link->self.reset(); // no shutdown callback follows a failed set-up
        }
    }
    if (!pending) {
        return;
    }
    if (transport) {
        pending->resume(std::shared_ptr<Transport>(transport));
        return;
    }
    std::string why = errorText(setup->error_code);
    if (!link->proxy.empty()) {
        why += " (through the proxy " + link->proxy + ")";
    }
    if (setup->handshake_response_status != nullptr) {
        why += " (the server answered " + std::to_string(*setup->handshake_response_status) + ")";
    }
    pending->resumeThrowing(TransportError(TransportError::Code::connectFailed, "websocket: " + why));
}

void onShutdown(tazu_websocket *, int error, void *userData) {
    platform::core::guardCallback("the websocket's shutdown", [&] {
        if (auto t = transportOf(userData)) {
            t->shutDown(error);
        }
    });
    auto *link = static_cast<Link *>(userData);
    std::shared_ptr<Link> last;
    {
        std::lock_guard lock(link->mutex);
        last = std::exchange(link->self, nullptr);
    }
}

bool onPayload(tazu_websocket *, const tazu_websocket_incoming_frame *frame, tazu_byte_cursor data, void *userData) {
    if (!tazu_websocket_is_data_frame(frame->opcode)) {
        return true;
    }
    return platform::core::guardCallback("the websocket's payload", false, [&] {
        if (frame->opcode == TAZU_WEBSOCKET_OPCODE_TEXT) {
            return false; // the protocol travels in binary messages only
        }
        if (auto t = transportOf(userData)) {
            t->payload(std::span(reinterpret_cast<const std::byte *>(data.ptr), data.len), false);
        }
        return true;
    });
}

bool onFrameComplete(tazu_websocket *, const tazu_websocket_incoming_frame *frame, int error, void *userData) {
    if (error != 0 || !frame->fin || !tazu_websocket_is_data_frame(frame->opcode)) {
        return true;
    }
    return platform::core::guardCallback("the websocket's frame end", false, [&] {
        if (auto t = transportOf(userData)) {
            t->payload({}, true); // the websocket message ends here
        }
        return true;
    });
}

} // namespace

std::shared_ptr<WebSocketConnector> WebSocketConnector::registerWith(TransportFactory &factory) {
    auto connector = std::make_shared<WebSocketConnector>();
    factory.setConnector(TransportKind::webSocket, connector);
    return connector;
}

platform::async::Task<std::shared_ptr<Transport>> WebSocketConnector::connect(const TransportEndpoint &endpoint) {
    const TransportEndpoint at = endpoint; // in the frame: the start function below runs during the suspension
    co_return co_await platform::async::withContinuation<std::shared_ptr<Transport>>(
        [&at](platform::async::Continuation<std::shared_ptr<Transport>> continuation) {
            auto &runtime = Runtime::shared();
            auto *allocator = tazu_default_allocator();

            tazu_tls_ctx_options ctxOptions;
            tazu_tls_ctx_options_init_default_client(&ctxOptions, allocator);
            if (!at.caFile.empty() && tazu_tls_ctx_options_override_default_trust_store_from_path(
                                          &ctxOptions, nullptr, at.caFile.c_str()) != 0) {
                const int error = tazu_last_error();
                tazu_tls_ctx_options_clean_up(&ctxOptions);
                throw TransportError(TransportError::Code::connectFailed, "the CA file: " + errorText(error));
            }
            tazu_tls_ctx *tls = tazu_tls_client_ctx_new(allocator, &ctxOptions);
            tazu_tls_ctx_options_clean_up(&ctxOptions);
            if (tls == nullptr) {
                throw TransportError(TransportError::Code::connectFailed, "TLS: " + errorText(tazu_last_error()));
            }
            const auto timeoutMs = static_cast<std::uint32_t>(
                std::clamp<std::chrono::milliseconds::rep>(at.connectTimeout.count(), 1, UINT32_MAX));
            tazu_tls_connection_options tlsOptions;
            tazu_tls_connection_options_init_from_ctx(&tlsOptions, tls);
            tazu_tls_ctx_release(tls);
            tlsOptions.timeout_ms = timeoutMs;
            // The endpoint's server name, when given, is what the certificate must name (the host may be an address).
            auto serverName = cursorOf(at.serverName.empty() ? at.host : at.serverName);
            (void)tazu_tls_connection_options_set_server_name(&tlsOptions, allocator, &serverName);

            const bool literal6 = at.host.find(':') != std::string::npos;
            const std::string hostHeader = (literal6 ? "[" + at.host + "]" : at.host) + ":" + std::to_string(at.port);
            const std::string path = at.path.empty() ? "/" : at.path;
            tazu_http_message *request =
                tazu_http_message_new_websocket_handshake_request(allocator, cursorOf(path), cursorOf(hostHeader));

            tazu_socket_options socketOptions{};
            socketOptions.type = TAZU_SOCKET_STREAM;
            socketOptions.domain = literal6 ? TAZU_SOCKET_IPV6 : TAZU_SOCKET_IPV4;
            socketOptions.connect_timeout_ms = timeoutMs;

            auto link = std::make_shared<Link>();
            link->self = link;
            link->pending = continuation;

            // A CONNECT tunnel through the proxy, with Basic credentials when a user name is given; the password
            // stays out of every text.
            tazu_http_proxy_options proxyOptions{};
            tazu_http_proxy_ev_settings environment{};
            const std::string password = at.proxy.password.value_or("");
            if (at.proxy.kind == TransportProxy::Kind::custom) {
                proxyOptions.connection_type = TAZU_HPCT_HTTP_TUNNEL;
                proxyOptions.host = cursorOf(at.proxy.host);
                proxyOptions.port = at.proxy.port;
                if (at.proxy.username) {
                    proxyOptions.auth_type = TAZU_HPAT_BASIC;
                    proxyOptions.auth_username = cursorOf(*at.proxy.username);
                    proxyOptions.auth_password = cursorOf(password);
                }
            } else if (at.proxy.kind == TransportProxy::Kind::environment) {
                environment.env_var_type = TAZU_HPEV_ENABLE;
                environment.connection_type = TAZU_HPCT_HTTP_TUNNEL;
            }
            if (at.proxy.inUse()) {
                link->proxy = at.proxy.name();
            }

            tazu_websocket_client_connection_options options{};
            options.allocator = allocator;
            options.bootstrap = runtime.bootstrap;
            options.socket_options = &socketOptions;
            options.tls_options = &tlsOptions;
            options.host = cursorOf(at.host);
            options.port = at.port;
            options.handshake_request = request;
            options.initial_window_size = 0;
            options.manual_window_management = true;
            options.user_data = link.get();
            options.on_connection_setup = &onSetup;
            options.on_connection_shutdown = &onShutdown;
            options.on_incoming_frame_payload = &onPayload;
            options.on_incoming_frame_complete = &onFrameComplete;
            options.handshake_timeout_ms = timeoutMs;
            options.proxy_options = at.proxy.kind == TransportProxy::Kind::custom ? &proxyOptions : nullptr;
            options.proxy_ev_settings = at.proxy.kind == TransportProxy::Kind::environment ? &environment : nullptr;
            const int started = request != nullptr ? tazu_websocket_client_connect(&options) : -1;
            const int error = tazu_last_error();
            tazu_tls_connection_options_clean_up(&tlsOptions);
            tazu_http_message_release(request);
            if (started != 0) {
                link->self.reset();
                link->pending.reset();
                throw TransportError(
                    TransportError::Code::connectFailed,
                    "websocket: " + errorText(error) +
                        (link->proxy.empty() ? "" : " (through the proxy " + link->proxy + ")"));
            }
        });
}

} // namespace platform::remoting
