#include "clientruntime/CRTClientEngine.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ByteStreamError.h"
#include "clientruntime/CRTConversions.h"
#include "clientruntime/ChunkedBody.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/SDKDefaultIO.h"
#include "clientruntime/StreamError.h"

#include "runtimekit/AnsweredCaller.h"
#include "runtimekit/HTTP1Stream.h"
#include "runtimekit/HTTP2Request.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/HTTP2StreamManager.h"
#include "runtimekit/HTTPClientConnection.h"
#include "runtimekit/HTTPClientConnectionManager.h"
#include "runtimekit/PoolRelay.h"

#include <tazu/http/http.h>

#include "platform/async/Continuation.h"
#include "platform/async/Executor.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/HashCombine.h"
#include "platform/core/TypeName.h"

#include <chrono>
#include <cmath>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>

namespace clientruntime {

namespace {

constexpr const char *kFile = "ClientRuntime/CRTClientEngine";
constexpr const char *kCallbacks =
    "makeHttpRequestStreamOptions(request:continuation:http2ManualDataWrites:serverAddress:)";
constexpr std::size_t kHttp2PieceSize = 1024;
constexpr std::uint32_t kDefaultConnectTimeoutMs = 3000;
constexpr std::uint32_t kDefaultSocketTimeoutSeconds = 60;

using platform::async::Task;

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A whole count of |seconds| times |scale| that fits 32 bits and is not 0; none for anything else.
std::optional<std::uint32_t> whole(std::optional<double> seconds, double scale) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) {
        return std::nullopt;
    }
    const double scaled = std::ceil(*seconds * scale);
    if (scaled > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(scaled);
}

std::string describe(const std::exception_ptr &error) {
    return platform::core::describeFailure(error, "unknown error");
}

// A write refused because the exchange is already over (the server answered in full, or reset the stream): how it
// ended is its completion's to report, not the writer's.
bool endedAlready(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const runtimekit::CommonRunTimeError &e) {
        return e.crtError().code == TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED;
    } catch (...) {
        return false;
    }
}

std::string serverAddress(const URI &destination) {
    return destination.port() ? destination.host() + ":" + std::to_string(*destination.port()) : destination.host();
}

// The telemetry attributes of an exchange with |address|. Each thread keeps the last ones it made: requests go to one
// address after another, and a copy of attributes shares their entries.
Attributes attributesOf(std::string address) {
    thread_local std::optional<std::pair<std::string, Attributes>> last;
    if (!last || last->first != address) {
        Attributes attributes;
        attributes.set(AttributeKey<std::string>("server.address"), address);
        last.emplace(std::move(address), std::move(attributes));
    }
    return last->second;
}

// A caller awaiting its exchange's response, as withContinuation() would continue it (a job of the executor it
// awaited on, or on its own thread when answered before it suspended), except that a caller of the shared pool
// answered in a stream's callback goes through runtimekit's relay (runtimekit::AnsweredCaller): a loop answering many
// streams in one read then wakes a pool thread once, not once a stream, and a body that came in the same read is
// whole when it continues.
class ResponseHandoff {
public:
    using Result = std::variant<std::monostate, std::shared_ptr<HTTPResponse>, std::exception_ptr>;

    // Whether this delivery is the first: later ones do nothing.
    bool deliver(Result result) {
        return deliverMade([&] { return std::move(result); });
    }
    // deliver() of what |make| gives, made only for a first delivery.
    template <typename Make> bool deliverMade(Make make) {
        if (claimed_.exchange(true, std::memory_order_acq_rel)) {
            return false;
        }
        result_ = make();
        caller_.answer();
        return true;
    }
    // The main headers of |response| as C gave them (taken from the stream, not copied), made into its list on the
    // caller's thread as it continues: the loop's thread serves every stream of its connection.
    void keepMainHeaders(std::shared_ptr<HTTPResponse> response, std::vector<runtimekit::HTTPHeader> headers) {
        std::lock_guard lock(headersMutex_);
        unsettledOf_ = std::move(response);
        unsettled_ = std::move(headers);
    }
    // The headers of a later block of |response|, appended after the main ones.
    void addLaterHeaders(HTTPResponse &response, const std::vector<runtimekit::HTTPHeader> &headers) {
        std::lock_guard lock(headersMutex_);
        settleHeadersLocked();
        append(response, headers);
    }

    template <typename Start> class Awaiter {
    public:
        explicit Awaiter(Start start) : start_(std::move(start)) {}

        bool await_ready() const noexcept { return false; }

        bool await_suspend(std::coroutine_handle<> caller) {
            // Only locals once the start function has run: the caller may be continued from another thread.
            auto handoff = std::make_shared<ResponseHandoff>();
            handoff_ = handoff;
            handoff->caller_.suspending(caller);
            try {
                start_(handoff);
            } catch (...) {
                // A failure of the start function itself, unless the exchange was answered already.
                if (!handoff->claimed_.exchange(true, std::memory_order_acq_rel)) {
                    handoff->result_ = std::current_exception();
                    return false;
                }
            }
            return handoff->caller_.suspended();
        }

        std::shared_ptr<HTTPResponse> await_resume() {
            std::shared_ptr<ResponseHandoff> handoff = std::move(handoff_);
            if (auto *failure = std::get_if<std::exception_ptr>(&handoff->result_)) {
                std::rethrow_exception(*failure);
            }
            {
                std::lock_guard lock(handoff->headersMutex_);
                handoff->settleHeadersLocked();
            }
            return std::move(std::get<std::shared_ptr<HTTPResponse>>(handoff->result_));
        }

    private:
        Start start_;
        std::shared_ptr<ResponseHandoff> handoff_;
    };

private:
    static void append(HTTPResponse &response, const std::vector<runtimekit::HTTPHeader> &headers) {
        Headers all = response.headers();
        addAll(all, headers);
        response.setHeaders(std::move(all));
    }
    void settleHeadersLocked() {
        if (unsettledOf_) {
            Headers all = unsettledOf_->headers();
            addAll(all, std::move(unsettled_));
            unsettledOf_->setHeaders(std::move(all));
            unsettledOf_.reset();
            unsettled_.clear();
        }
    }

    std::atomic<bool> claimed_{false};
    runtimekit::AnsweredCaller caller_;
    Result result_;
    std::mutex headersMutex_;
    std::shared_ptr<HTTPResponse> unsettledOf_;
    std::vector<runtimekit::HTTPHeader> unsettled_;
};

using ResponseContinuation = std::shared_ptr<ResponseHandoff>;

// `co_await awaitResponse([](ResponseContinuation c) { ... })`: the start function runs inside the suspension; an
// exception from it (before any delivery) is rethrown to the caller.
template <typename Start> auto awaitResponse(Start start) {
    return ResponseHandoff::Awaiter<Start>(std::move(start));
}

// The one-shot slot of the waiting caller: the first delivery resumes it, later ones do nothing; one never made
// resumes it with ContinuationAbandonedError, as a continuation dropped unresumed does.
class ContinuationWrapper {
public:
    explicit ContinuationWrapper(ResponseContinuation continuation) : continuation_(std::move(continuation)) {}
    ~ContinuationWrapper() {
        // The error is made only for a caller still waiting: nearly always it was answered long before.
        if (continuation_->deliverMade(
                [] { return std::make_exception_ptr(platform::async::ContinuationAbandonedError()); })) {
            platform::async::detail::reportAbandonedContinuation();
        }
    }
    ContinuationWrapper(const ContinuationWrapper &) = delete;
    ContinuationWrapper &operator=(const ContinuationWrapper &) = delete;

    void resume(std::shared_ptr<HTTPResponse> response) { (void)continuation_->deliver(std::move(response)); }
    [[nodiscard]] ResponseHandoff &handoff() const { return *continuation_; }
    void resumeThrowing(std::exception_ptr error) { (void)continuation_->deliver(std::move(error)); }

private:
    ResponseContinuation continuation_;
};

// What one request's callbacks and body writer share. The stream is kept here from its making to its completion,
// so that an HTTP/1.1 connection goes back to its manager only once its exchange is over.
struct Exchange : std::enable_shared_from_this<Exchange> {
    Exchange(
        ResponseContinuation continuation,
        std::string address,
        std::shared_ptr<HttpTelemetry> telemetry,
        std::shared_ptr<const LogAgent> logger)
        : wrapper(std::move(continuation)), telemetry(std::move(telemetry)), logger(std::move(logger)) {
        attributes = attributesOf(std::move(address));
        response->setBody(ByteStream::stream(body));
    }

    // The body could not be written: the caller, else the body's reader, gets |error|, not the runtime's error of
    // the connection closed or the stream reset that follows.
    void writerFailed(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!writerFailure) {
                writerFailure = error;
            }
        }
        wrapper.resumeThrowing(std::move(error));
    }
    std::exception_ptr failureOfWriter() {
        std::lock_guard lock(mutex);
        return writerFailure;
    }
    // Until release(): a stream kept after its completion would keep this exchange, and itself, for ever. The
    // caller's reference to the stream's connection, when it gives one, goes with the stream.
    void
    keep(std::shared_ptr<runtimekit::HTTPStream> made, std::shared_ptr<runtimekit::HTTPClientConnection> on = nullptr) {
        std::lock_guard lock(mutex);
        if (!released) {
            stream = std::move(made);
            connection = std::move(on);
        }
    }
    // The response's reader may give up on the body: the stream then ends, so that nothing more is received.
    void armCancellation() {
        response->setTransferCancellation([weak = weak_from_this()] {
            if (auto exchange = weak.lock()) {
                exchange->cancel();
            }
        });
    }
    void cancel() {
        cancelled = true;
        std::shared_ptr<runtimekit::HTTPStream> kept;
        {
            std::lock_guard lock(mutex);
            kept = stream;
        }
        if (kept) {
            kept->cancel();
        }
    }
    // Lets go of the stream. One that holds a connection goes off the runtime's thread, since its release may hand
    // the connection back to the manager; from a stream's callback, the releases of one turn of its loop go to the
    // pool as one job. A stream manager's stream leases no connection: it is let go here, and C, which holds the
    // stream through its completion, frees it on the loop's thread that made it (freed from the pool, its memory
    // went back into the loop's heap under that heap's lock, against the loop's own allocations).
    void release() {
        std::shared_ptr<runtimekit::HTTPStream> kept;
        std::shared_ptr<runtimekit::HTTPClientConnection> keptConnection;
        {
            std::lock_guard lock(mutex);
            kept = std::move(stream);
            keptConnection = std::move(connection);
            released = true;
        }
        if (!keptConnection) {
            return;
        }
        runtimekit::postToSharedPool([kept = std::move(kept), keptConnection = std::move(keptConnection)]() mutable {
            kept.reset();
            keptConnection.reset();
        });
    }

    std::shared_ptr<HTTPResponse> response = std::make_shared<HTTPResponse>();
    std::shared_ptr<BufferedStream> body = std::make_shared<BufferedStream>(std::nullopt, false);
    ContinuationWrapper wrapper;
    Attributes attributes;
    std::shared_ptr<HttpTelemetry> telemetry;
    std::shared_ptr<const LogAgent> logger;
    std::mutex mutex;
    std::exception_ptr writerFailure;
    std::shared_ptr<runtimekit::HTTPStream> stream;
    std::shared_ptr<runtimekit::HTTPClientConnection> connection;
    bool released = false;
    // Bytes that arrive while the cancelled stream shuts down are dropped, not kept for nobody.
    std::atomic<bool> cancelled{false};
    // Set before the stream is asked for: the main headers become the response's as its caller continues.
    bool defersMainHeaders = false;
};

HTTPStatusCode mapped(std::uint32_t status) {
    return receivedHTTPStatusCode(static_cast<int>(status));
}

runtimekit::HTTPRequestOptions makeHttpRequestStreamOptions(
    std::shared_ptr<runtimekit::HTTPRequestBase> request,
    const std::shared_ptr<Exchange> &exchange,
    bool http2ManualDataWrites) {
    runtimekit::HTTPRequestOptions options;
    options.request = std::move(request);
    options.http2ManualDataWrites = http2ManualDataWrites;
    // The completion's closure owns the exchange for all five, which live and go together in the options: a closure
    // of a bare pointer is kept in the function itself, where one of a shared pointer is allocated.
    Exchange *owned = exchange.get();
    options.onInterimResponse = [exchange =
                                     owned](std::uint32_t status, const std::vector<runtimekit::HTTPHeader> &headers) {
        exchange->logger->debug([] { return "Interim response received"; }, kFile, kCallbacks, __LINE__);
        exchange->response->setStatusCode(mapped(status));
        Headers all = exchange->response->headers();
        addAll(all, headers);
        exchange->response->setHeaders(std::move(all));
    };
    options.onResponse = [exchange = owned](std::uint32_t status, std::vector<runtimekit::HTTPHeader> &headers) {
        exchange->logger->debug([] { return "Main headers received"; }, kFile, kCallbacks, __LINE__);
        exchange->response->setStatusCode(mapped(status));
        if (exchange->defersMainHeaders) {
            exchange->wrapper.handoff().keepMainHeaders(exchange->response, std::move(headers));
        } else {
            Headers all = exchange->response->headers();
            addAll(all, std::move(headers));
            exchange->response->setHeaders(std::move(all));
        }
        exchange->wrapper.resume(exchange->response);
    };
    options.onIncomingBody = [exchange = owned](std::span<const std::uint8_t> bytes) {
        exchange->logger->debug([] { return "Body chunk received"; }, kFile, kCallbacks, __LINE__);
        if (exchange->cancelled) {
            return;
        }
        try {
            exchange->body->write(bytes);
        } catch (...) {
            const std::string text = describe(std::current_exception());
            exchange->logger->error([&] { return "Failed to write to stream: " + text; }, kFile, kCallbacks, __LINE__);
            return;
        }
        exchange->telemetry->bytesReceived()->add(
            static_cast<std::int64_t>(bytes.size()),
            exchange->attributes,
            exchange->telemetry->contextManager()->current());
    };
    options.onTrailer = [exchange = owned](const std::vector<runtimekit::HTTPHeader> &headers) {
        exchange->logger->debug([] { return "Trailer headers received"; }, kFile, kCallbacks, __LINE__);
        exchange->wrapper.handoff().addLaterHeaders(*exchange->response, headers);
    };
    options.onStreamComplete = [exchange](const runtimekit::HTTPStreamResult &result) {
        exchange->logger->debug([] { return "Request/response completed"; }, kFile, kCallbacks, __LINE__);
        std::exception_ptr failure = exchange->failureOfWriter();
        if (!failure) {
            if (const auto *status = std::get_if<std::uint32_t>(&result)) {
                exchange->response->setStatusCode(mapped(*status));
                exchange->body->close();
                // Nothing when the head was handed over already, as it always is before a clean end.
                exchange->wrapper.resume(exchange->response);
                exchange->release();
                return;
            }
            failure = std::make_exception_ptr(std::get<runtimekit::CommonRunTimeError>(result));
        }
        const std::string text = describe(failure);
        exchange->logger->error([&] { return "Response encountered an error: " + text; }, kFile, kCallbacks, __LINE__);
        exchange->wrapper.resumeThrowing(failure);
        exchange->body->closeWithError(failure);
        exchange->release();
    };
    return options;
}

void addSent(const Exchange &exchange, std::size_t count) {
    exchange.telemetry->bytesSent()->add(
        static_cast<std::int64_t>(count), exchange.attributes, exchange.telemetry->contextManager()->current());
}

// A body writer's |failure|, logged by |function|: whether the writer is to end the exchange (the caller or the
// body's reader then gets the failure). A write refused because the exchange is over already needs nothing.
bool writerFailed(Exchange &exchange, const std::exception_ptr &failure, const char *function) {
    const std::string text = describe(failure);
    if (endedAlready(failure)) {
        exchange.logger->debug([&] { return text; }, kFile, function, __LINE__);
        return false;
    }
    exchange.logger->error([&] { return text; }, kFile, function, __LINE__);
    exchange.writerFailed(failure);
    return true;
}

// Writes a chunked body; on failure the connection is closed, so that the server does not wait for the rest.
Task<void> writeChunks(
    std::shared_ptr<runtimekit::HTTPStream> stream,
    std::shared_ptr<HTTPRequest> request,
    std::shared_ptr<Exchange> exchange) {
    auto http1 = std::dynamic_pointer_cast<runtimekit::HTTP1Stream>(stream);
    try {
        if (!http1) {
            throw StreamError::notSupported("HTTP1Stream should be used with an HTTP/1.1 connection!");
        }
        std::shared_ptr<Stream> body = request->body().stream();
        if (!body || !body->isEligibleForChunkedStreaming()) {
            throw ByteStreamError::invalidStreamTypeForChunkedBody(
                "The stream is not eligible for chunked streaming or is not a stream type!");
        }
        auto chunked = std::dynamic_pointer_cast<ChunkedBody>(body);
        if (!chunked) {
            // A named reference: clang warns of typeid over an expression that has side effects.
            const auto &stream = *body;
            throw ByteStreamError::streamDoesNotConformToChunkedStream(
                "Stream does not conform to ChunkedStream! Type is " +
                platform::core::demangledTypeName(typeid(stream)) + ".");
        }
        std::shared_ptr<ChunkSource> source = chunked->chunkSource();
        bool more = co_await source->processNextChunk();
        while (more && !source->getCurrentChunkBody().empty()) {
            Data chunk = source->getCurrentChunk();
            const std::size_t count = chunk.size();
            co_await http1->writeChunk(std::move(chunk), false);
            addSent(*exchange, count);
            more = co_await source->processNextChunk();
        }
        Data last = co_await source->getFinalChunk();
        const std::size_t count = last.size();
        co_await http1->writeChunk(std::move(last), true);
        addSent(*exchange, count);
        co_return;
    } catch (...) {
        if (!writerFailed(*exchange, std::current_exception(), "send(request:)")) {
            co_return;
        }
    }
    if (http1) {
        http1->httpConnection()->close();
    }
}

// The request body onto an HTTP/2 stream: data in one frame, a stream in pieces of at most 1,024 bytes, each its
// own write, then an empty piece that ends the stream.
Task<void> writeBody(runtimekit::HTTP2Stream &stream, ByteStream body, const Exchange &exchange) {
    switch (body.kind()) {
        case ByteStream::Case::data: {
            Data bytes = body.data() != nullptr ? *body.data() : Data();
            const std::size_t count = bytes.size();
            co_await stream.writeChunk(std::move(bytes), true);
            addSent(exchange, count);
            co_return;
        }
        case ByteStream::Case::stream: {
            std::shared_ptr<Stream> source = body.stream();
            while (true) {
                std::optional<Data> piece = co_await source->readAsync(kHttp2PieceSize);
                if (!piece) {
                    break;
                }
                const std::size_t count = piece->size();
                co_await stream.writeChunk(std::move(*piece), false);
                addSent(exchange, count);
            }
            co_await stream.writeChunk({}, true);
            co_return;
        }
        case ByteStream::Case::noStream:
            break;
    }
    co_await stream.writeChunk({}, true);
}

// Writes the body; on failure the stream is reset, so that the server does not wait for the rest.
Task<void>
writeHttp2Body(std::shared_ptr<runtimekit::HTTP2Stream> stream, ByteStream body, std::shared_ptr<Exchange> exchange) {
    try {
        co_await writeBody(*stream, std::move(body), *exchange);
        co_return;
    } catch (...) {
        if (!writerFailed(*exchange, std::current_exception(), "write(body:telemetry:serverAddress:)")) {
            co_return;
        }
    }
    try {
        stream->resetStream(runtimekit::HTTP2Error::internalError);
    } catch (const runtimekit::CommonRunTimeError &) {
        // Never activated: nothing is waiting for its body.
    }
}

// A detached task that runs on the calling thread up to its first suspension. Started from a job of the shared pool,
// it is already where a spawned task would run, so it begins there rather than as another job through the pool's
// queue; elsewhere (the main thread, a serial queue) it is spawned onto the pool as before.
struct StartedHere {
    struct promise_type {
        StartedHere get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

template <typename F> StartedHere runHere(F makeTask, std::shared_ptr<const LogAgent> logger) {
    try {
        co_await makeTask();
    } catch (...) {
        const std::string text = describe(std::current_exception());
        logger->error([&] { return text; }, kFile, "executeHTTP2Request(request:)", __LINE__);
    }
}

template <typename F> void startOnPool(F makeTask, std::shared_ptr<const LogAgent> logger) {
    platform::async::ThreadPool &pool = platform::async::ThreadPool::shared();
    if (platform::async::currentExecutor() == &pool) {
        (void)runHere(std::move(makeTask), std::move(logger));
    } else {
        platform::async::spawn(pool, std::move(makeTask));
    }
}

[[noreturn]] void unknownHttpVersion() {
    std::fprintf(stderr, "CRTClientEngine: Unknown HTTP version\n");
    std::fflush(stderr);
    std::abort();
}

runtimekit::SocketOptions socketOptions(const CRTClientEngine::SerialExecutor::Settings &settings) {
    runtimekit::SocketOptions options;
    options.socketType = runtimekit::SocketType::stream;
    options.socketDomain = runtimekit::SocketDomain::ipv4;
    options.connectTimeoutMs = settings.connectTimeoutMs.value_or(kDefaultConnectTimeoutMs);
    options.keepAlive = false;
    return options;
}

// A connection below the minimum throughput for longer than the socket time-out is closed with the runtime's
// TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE: at 1 byte per second a peer that trickles a byte a second would hold
// the call for ever.
runtimekit::HTTPMonitoringOptions monitoringOptions(const CRTClientEngine::SerialExecutor::Settings &settings) {
    return {
        std::max<std::uint64_t>(settings.minimumThroughputBytesPerSecond, 1),
        settings.socketTimeout.value_or(kDefaultSocketTimeoutSeconds)};
}

std::shared_ptr<runtimekit::TLSContext> tlsContext(const CRTClientEngine::SerialExecutor::Settings &settings) {
    // TLS material that was named and cannot be loaded fails the pool: the system's trust never stands in for it.
    if (settings.crtTLSOptions) {
        return settings.crtTLSOptions->resolveContext();
    }
    return settings.sharedDefaultIO->tlsContext();
}

std::size_t maxConnections(std::int64_t count) {
    // The runtime refuses 0, and so every count below 1.
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace

ConnectionPoolID ConnectionPoolID::of(const Endpoint &endpoint) {
    const URI &uri = endpoint.uri();
    return {uri.scheme(), uri.host(), uri.port().value_or(clientruntime::port(uri.scheme()))};
}

namespace {

// The manager under |endpoint|'s key in |pools|, made by |create| and kept when there is none; a failure keeps
// nothing. The caller holds the executor's lock.
template <typename Manager, typename Create>
std::shared_ptr<Manager> getOrCreate(
    std::unordered_map<ConnectionPoolID, std::shared_ptr<Manager>> &pools, const Endpoint &endpoint, Create create) {
    const ConnectionPoolID key = ConnectionPoolID::of(endpoint);
    if (auto found = pools.find(key); found != pools.end()) {
        return found->second;
    }
    std::shared_ptr<Manager> manager = create(endpoint);
    pools.emplace(key, manager);
    return manager;
}

void logCreation(
    const CRTClientEngine::SerialExecutor::Settings &settings, const std::string &host, const char *function) {
    settings.logger->debug(
        [&] {
            return "Creating connection pool for " + host +
                   " with max connections: " + std::to_string(settings.maxConnectionsPerEndpoint);
        },
        kFile,
        function,
        __LINE__);
}

} // namespace

std::shared_ptr<runtimekit::HTTPClientConnectionManager>
CRTClientEngine::SerialExecutor::getOrCreateConnectionPool(const Endpoint &endpoint) {
    std::lock_guard lock(mutex_);
    return getOrCreate(connectionPools_, endpoint, [this](const Endpoint &e) { return createConnectionPool(e); });
}

std::shared_ptr<runtimekit::HTTP2StreamManager>
CRTClientEngine::SerialExecutor::getOrCreateHTTP2ConnectionPool(const Endpoint &endpoint) {
    std::lock_guard lock(mutex_);
    return getOrCreate(
        http2ConnectionPools_, endpoint, [this](const Endpoint &e) { return createHTTP2ConnectionPool(e); });
}

std::shared_ptr<runtimekit::HTTPClientConnectionManager>
CRTClientEngine::SerialExecutor::createConnectionPool(const Endpoint &endpoint) const {
    const ConnectionPoolID key = ConnectionPoolID::of(endpoint);
    runtimekit::HTTPClientConnectionOptions options;
    if (key.protocolType == URIScheme::https) {
        options.tlsOptions = runtimekit::TLSConnectionOptions{tlsContext(settings_), std::nullopt, key.host};
    }
    options.clientBootstrap = settings_.sharedDefaultIO->clientBootstrap();
    options.hostName = key.host;
    options.initialWindowSize = static_cast<std::size_t>(std::max<std::int64_t>(settings_.windowSize, 0));
    options.port = key.port;
    options.socketOptions = socketOptions(settings_);
    options.monitoringOptions = monitoringOptions(settings_);
    options.maxConnections = maxConnections(settings_.maxConnectionsPerEndpoint);
    options.enableManualWindowManagement = false;
    options.maxConnectionIdleMs = 0;
    logCreation(settings_, key.host, "createConnectionPool(endpoint:)");
    return runtimekit::HTTPClientConnectionManager::make(options);
}

std::shared_ptr<runtimekit::HTTP2StreamManager>
CRTClientEngine::SerialExecutor::createHTTP2ConnectionPool(const Endpoint &endpoint) const {
    const ConnectionPoolID key = ConnectionPoolID::of(endpoint);
    runtimekit::HTTP2StreamManagerOptions options;
    options.tlsOptions =
        runtimekit::TLSConnectionOptions{tlsContext(settings_), std::vector<std::string>{"h2"}, key.host};
    options.clientBootstrap = settings_.sharedDefaultIO->clientBootstrap();
    options.hostName = key.host;
    options.port = key.port;
    options.maxConnections = maxConnections(settings_.maxConnectionsPerEndpoint);
    options.socketOptions = socketOptions(settings_);
    // The HTTP/1.1 pool's monitoring: a server that takes a stream and never answers ends it with the runtime's
    // error instead of holding its caller for ever.
    options.monitoringOptions = monitoringOptions(settings_);
    logCreation(settings_, key.host, "createHTTP2ConnectionPool(endpoint:)");
    return runtimekit::HTTP2StreamManager::make(options);
}

std::size_t CRTClientEngine::SerialExecutor::connectionPoolCount() const {
    std::lock_guard lock(mutex_);
    return connectionPools_.size();
}

std::size_t CRTClientEngine::SerialExecutor::http2ConnectionPoolCount() const {
    std::lock_guard lock(mutex_);
    return http2ConnectionPools_.size();
}

const std::shared_ptr<HttpTelemetry> &CRTClientEngine::noOpCrtClientEngineTelemetry() {
    // Never destroyed: exchanges still under way on other threads may use it while the process exits.
    static const auto *telemetry = new std::shared_ptr<HttpTelemetry>(
        std::make_shared<HttpTelemetry>("CRTClientEngine", DefaultTelemetry::provider()));
    return *telemetry;
}

namespace {

std::shared_ptr<HttpTelemetry> telemetryOf(const HttpClientConfiguration &configuration) {
    return configuration.telemetry() ? configuration.telemetry() : CRTClientEngine::noOpCrtClientEngineTelemetry();
}

} // namespace

CRTClientEngine::CRTClientEngine(const HttpClientConfiguration &configuration)
    : telemetry_(telemetryOf(configuration)), logger_(telemetry_->loggerProvider()->getLogger("CRTClientEngine")),
      maxConnectionsPerEndpoint_(configuration.maxConnections()),
      maximumResponseBodyBytes_(configuration.maximumResponseBodyBytes()),
      serialExecutor_(SerialExecutor::Settings{
          logger_,
          windowSize_,
          maxConnectionsPerEndpoint_,
          telemetry_,
          &SDKDefaultIO::shared(),
          whole(configuration.connectTimeout(), 1000),
          std::dynamic_pointer_cast<CRTClientTLSOptions>(configuration.tlsConfiguration()),
          whole(configuration.socketTimeout(), 1),
          configuration.minimumThroughputBytesPerSecond()}) {}

CRTClientEngine::~CRTClientEngine() = default;

namespace {

struct RequestSpan {
    std::shared_ptr<TelemetryContext> context;
    double started = 0;
    std::shared_ptr<TraceSpan> span;

    explicit RequestSpan(const HttpTelemetry &telemetry) : context(telemetry.contextManager()->current()) {
        auto tracer = telemetry.tracerProvider()->getTracer(telemetry.tracerScope(), telemetry.tracerAttributes());
        started = now();
        span = tracer->createSpan(telemetry.spanName(), telemetry.spanAttributes(), SpanKind::internal, context);
    }
};

void recordUsage(
    HttpTelemetry &telemetry, std::int64_t limit, const runtimekit::HTTPClientConnectionManagerMetrics &m) {
    const auto leased = static_cast<std::int64_t>(m.leasedConcurrency);
    telemetry.setHttpMetricsUsage(
        {limit,
         static_cast<std::int64_t>(m.availableConcurrency),
         leased,
         leased,
         static_cast<std::int64_t>(m.pendingConcurrencyAcquires)});
}

// The exchange on an acquired HTTP/1.1 or HTTP/2 connection, answered through |continuation|. The connection goes
// with the stream; it stays with the caller when no stream was made.
void startExchange(
    std::shared_ptr<runtimekit::HTTPClientConnection> &connection,
    std::shared_ptr<runtimekit::HTTPRequestBase> crtRequest,
    const std::shared_ptr<HTTPRequest> &request,
    bool http2,
    const std::shared_ptr<HttpTelemetry> &telemetry,
    const std::shared_ptr<const LogAgent> &logger,
    ResponseContinuation continuation) {
    std::shared_ptr<Exchange> exchange;
    try {
        // A share of the continuation: when the exchange cannot be made, the caller still gets the failure.
        exchange = std::make_shared<Exchange>(continuation, serverAddress(request->destination()), telemetry, logger);
    } catch (...) {
        ContinuationWrapper(std::move(continuation)).resumeThrowing(std::current_exception());
        return;
    }
    continuation.reset();
    exchange->armCancellation();
    std::shared_ptr<runtimekit::HTTPStream> stream;
    try {
        stream = connection->makeRequest(makeHttpRequestStreamOptions(std::move(crtRequest), exchange, http2));
        exchange->keep(stream, std::move(connection));
        stream->activate();
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        const std::string text = describe(failure);
        logger->error([&] { return text; }, kFile, "send(request:)", __LINE__);
        exchange->release();
        exchange->wrapper.resumeThrowing(failure);
        return;
    }
    if (http2) {
        auto http2Stream = std::dynamic_pointer_cast<runtimekit::HTTP2Stream>(stream);
        platform::async::spawn(
            platform::async::ThreadPool::shared(), writeHttp2Body(std::move(http2Stream), request->body(), exchange));
    } else if (isChunked(*request)) {
        platform::async::spawn(
            platform::async::ThreadPool::shared(), writeChunks(std::move(stream), request, exchange));
    }
}

// The caller's continuation until an exchange takes it: dropped before then, it resumes the caller with
// ContinuationAbandonedError, as the exchange's own would.
class PendingContinuation {
public:
    explicit PendingContinuation(ResponseContinuation continuation) : continuation_(std::move(continuation)) {}
    ~PendingContinuation() {
        if (continuation_) {
            ContinuationWrapper abandoned(std::move(continuation_));
        }
    }
    PendingContinuation(const PendingContinuation &) = delete;
    PendingContinuation &operator=(const PendingContinuation &) = delete;

    [[nodiscard]] bool held() const { return continuation_ != nullptr; }
    [[nodiscard]] ResponseContinuation take() { return std::move(continuation_); }
    void fail(std::exception_ptr failure) { ContinuationWrapper(take()).resumeThrowing(std::move(failure)); }

private:
    ResponseContinuation continuation_;
};

// What send() does once the connection manager has answered, where it answered (the connection's event-loop thread):
// the acquisition's telemetry, then the exchange. |acquired|, the caller's, gets the time the connection came once
// that telemetry is recorded (the exchange's uptime then counts); nothing here touches it after the exchange starts.
struct Acquisition {
    std::shared_ptr<PendingContinuation> pending;
    const runtimekit::HTTPClientConnectionManager *manager;
    std::shared_ptr<HTTPRequest> request;
    std::shared_ptr<HttpTelemetry> telemetry;
    std::shared_ptr<const LogAgent> logger;
    std::shared_ptr<TelemetryContext> context;
    double started;
    double asked;
    std::int64_t limit;
    std::optional<double> *acquired;

    void operator()(std::shared_ptr<runtimekit::HTTPClientConnection> connection, std::exception_ptr error) const {
        if (error) {
            pending->fail(std::move(error));
            return;
        }
        try {
            const double t2 = now();
            telemetry->connectionsAcquireDuration()->record(t2 - asked, Attributes(), context);
            telemetry->requestsQueuedDuration()->record(t2 - started, Attributes(), context);
            recordUsage(*telemetry, limit, manager->fetchMetrics());
            logger->debug(
                [&] {
                    auto url = request->destination().url();
                    return "Connection was acquired to: " + (url ? url->absoluteString() : std::string("nil"));
                },
                kFile,
                "send(request:)",
                __LINE__);
            *acquired = t2;
            switch (connection->httpVersion()) {
                case runtimekit::HTTPVersion::version_1_1:
                    logger->debug([] { return "Using HTTP/1.1 connection"; }, kFile, "send(request:)", __LINE__);
                    startExchange(
                        connection, toHttpRequest(*request), request, false, telemetry, logger, pending->take());
                    break;
                case runtimekit::HTTPVersion::version_2:
                    logger->debug([] { return "Using HTTP/2 connection"; }, kFile, "send(request:)", __LINE__);
                    startExchange(
                        connection, toHttp2Message(*request), request, true, telemetry, logger, pending->take());
                    break;
                default:
                    unknownHttpVersion();
            }
        } catch (...) {
            if (pending->held()) {
                pending->fail(std::current_exception());
            }
        }
        if (connection) {
            // No stream took it: it goes back to its manager off the runtime's thread.
            runtimekit::postToSharedPool([connection = std::move(connection)]() mutable { connection.reset(); });
        }
    }
};

} // namespace

Task<std::shared_ptr<HTTPResponse>> CRTClientEngine::send(std::shared_ptr<HTTPRequest> request) {
    RequestSpan span(*telemetry_);
    std::exception_ptr failure;
    std::shared_ptr<HTTPResponse> response;
    try {
        auto manager = serialExecutor_.getOrCreateConnectionPool(request->endpoint());
        std::optional<double> acquired;
        std::exception_ptr exchangeFailure;
        try {
            // The exchange starts where the acquisition completes, on the connection's thread: no hop to the pool
            // and back between the two. This frame holds the manager until then.
            response = co_await awaitResponse([&](ResponseContinuation continuation) {
                manager->acquireConnection(Acquisition{
                    std::make_shared<PendingContinuation>(std::move(continuation)),
                    manager.get(),
                    request,
                    telemetry_,
                    logger_,
                    span.context,
                    span.started,
                    now(),
                    maxConnectionsPerEndpoint_,
                    &acquired});
            });
        } catch (...) {
            exchangeFailure = std::current_exception();
        }
        if (acquired) {
            telemetry_->connectionsUptime()->record(now() - *acquired, Attributes(), span.context);
        }
        if (exchangeFailure) {
            std::rethrow_exception(exchangeFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    span.span->end();
    if (failure) {
        std::rethrow_exception(failure);
    }
    response->setBodyCeiling(maximumResponseBodyBytes_);
    co_return response;
}

Task<std::shared_ptr<HTTPResponse>> CRTClientEngine::executeHTTP2Request(std::shared_ptr<HTTPRequest> request) {
    RequestSpan span(*telemetry_);
    std::exception_ptr failure;
    std::shared_ptr<HTTPResponse> response;
    try {
        auto manager = serialExecutor_.getOrCreateHTTP2ConnectionPool(request->endpoint());
        logger_->debug([] { return "Using HTTP/2 connection"; }, kFile, "executeHTTP2Request(request:)", __LINE__);
        // The HTTP/2 message C would make of toHttp2Request() on the connection's thread, made here and directly.
        std::shared_ptr<runtimekit::HTTPRequestBase> crtRequest = toHttp2Message(*request);
        response = co_await awaitResponse([&](ResponseContinuation continuation) {
            auto exchange = std::make_shared<Exchange>(
                std::move(continuation), serverAddress(request->destination()), telemetry_, logger_);
            exchange->defersMainHeaders = true;
            exchange->armCancellation();
            startOnPool(
                [manager,
                 options = makeHttpRequestStreamOptions(crtRequest, exchange, true),
                 exchange,
                 body = request->body(),
                 context = span.context,
                 started = span.started,
                 limit = maxConnectionsPerEndpoint_]() mutable -> Task<void> {
                    auto &telemetry = *exchange->telemetry;
                    const double t1 = now();
                    std::shared_ptr<runtimekit::HTTP2Stream> stream;
                    try {
                        // Used once: moved, not copied with its five callbacks.
                        stream = co_await manager->acquireStream(std::move(options));
                    } catch (...) {
                        std::exception_ptr failure = std::current_exception();
                        const std::string text = describe(failure);
                        exchange->logger->error([&] { return text; }, kFile, "executeHTTP2Request(request:)", __LINE__);
                        exchange->wrapper.resumeThrowing(failure);
                        co_return;
                    }
                    exchange->keep(stream);
                    const double t2 = now();
                    telemetry.connectionsAcquireDuration()->record(t2 - t1, Attributes(), context);
                    telemetry.requestsQueuedDuration()->record(t2 - started, Attributes(), context);
                    recordUsage(telemetry, limit, manager->fetchMetrics());
                    co_await writeHttp2Body(stream, body, exchange);
                    telemetry.connectionsUptime()->record(now() - t2, Attributes(), context);
                },
                logger_);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    span.span->end();
    if (failure) {
        std::rethrow_exception(failure);
    }
    response->setBodyCeiling(maximumResponseBodyBytes_);
    co_return response;
}

} // namespace clientruntime

std::size_t
std::hash<clientruntime::ConnectionPoolID>::operator()(const clientruntime::ConnectionPoolID &id) const noexcept {
    std::size_t seed = std::hash<std::string_view>()(clientruntime::rawValue(id.protocolType));
    platform::core::hashCombine(seed, std::hash<std::string>()(id.host));
    platform::core::hashCombine(seed, std::hash<std::uint16_t>()(id.port));
    return seed;
}
