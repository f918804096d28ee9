/*
 * Sends HTTP requests over a platform URL session and returns each response to an awaiting
 * coroutine. A send translates the request, creates a stream task, and files a record holding the
 * caller's continuation in the storage shared with the session delegate. The delegate's callbacks
 * find that record by task pointer and resume the caller with a response or an error, so the
 * record must be filed before the task starts. A body in memory travels inside the platform
 * request, while a streamed one is fed through a bridge opened after the start.
 */
#include "clientruntime/URLSessionHTTPClient.h"

#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/URLSessionHTTPClientError.h"

#include "SessionDelegate.h"

#include "platform/async/Continuation.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"

#include <chrono>
#include <cmath>

namespace clientruntime {

namespace {

constexpr const char *kClientFile = "Wrenfold/URLSessionHTTPClient.cpp";
constexpr std::size_t kBridgeBufferSize = 16'384;

// Seconds on the monotonic clock: only differences between two readings mean anything, and changes
// to the wall clock do not disturb them.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whole milliseconds of a time-out in seconds; none for one that is not a positive finite number.
std::optional<std::chrono::milliseconds> milliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    // Rounding up keeps a tiny time-out from becoming zero: 0.0004 s is 0.4 ms and gives 1 ms. The
    // cap of 1e9 seconds keeps the product within the integer's range.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(seconds, 1e9) * 1000)));
}

std::string bodyDescription(const ByteStream &body) {
    switch (body.kind()) {
        case ByteStream::Case::stream: {
            auto length = body.stream()->length();
            return "body is InputStream (" + (length ? std::to_string(*length) + " bytes" : "unknown length") + ")";
        }
        case ByteStream::Case::data:
            if (body.data() != nullptr) {
                return "body is Data (" + std::to_string(body.data()->size()) + " bytes)";
            }
            break;
        case ByteStream::Case::noStream:
            break;
    }
    return "body is empty";
}

} // namespace

// Only the connection limit comes from the configuration; the redirect count and the absent cookie
// storage are the same for every client.
platform::net::UrlSessionConfiguration urlSessionConfiguration(const HttpClientConfiguration &configuration) {
    platform::net::UrlSessionConfiguration session;
    session.maximumConnectionsPerHost = configuration.maxConnections();
    session.maximumRedirects = 0;
    session.cookieStorage = nullptr;
    return session;
}

// Made on the first call and shared by the clients whose configuration carries no telemetry.
const std::shared_ptr<HttpTelemetry> &URLSessionHTTPClient::noOpURLSessionHTTPClientTelemetry() {
    // Never destroyed: exchanges still under way on other threads may use it while the process exits.
    static const auto *telemetry = new std::shared_ptr<HttpTelemetry>(
        std::make_shared<HttpTelemetry>("URLSessionHTTPClient", DefaultTelemetry::provider()));
    return *telemetry;
}

// The configuration must not be null. The initializers build on one another (config_, then
// telemetry_, then logger_), so the class must declare these members in that order. A TLS
// configuration of another type becomes null in the cast, and the delegate then answers challenges
// with the default handling.
URLSessionHTTPClient::URLSessionHTTPClient(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration)
    : config_(std::move(httpClientConfiguration)),
      telemetry_(config_->telemetry() ? config_->telemetry() : noOpURLSessionHTTPClientTelemetry()),
      logger_(telemetry_->loggerProvider()->getLogger("URLSessionHTTPClient")),
      tlsConfiguration_(std::dynamic_pointer_cast<URLSessionTLSOptions>(config_->tlsConfiguration())),
      connectionTimeout_(config_->connectTimeout().value_or(60.0)) {
    // The storage is created here and handed to the delegate; send reaches it through the
    // delegate, so both work on the same records and lock.
    delegate_ = std::make_shared<detail::SessionDelegate>(
        std::make_shared<detail::Storage>(), telemetry_, logger_, tlsConfiguration_);
    session_ = platform::net::UrlSession::create(urlSessionConfiguration(*config_));
}

URLSessionHTTPClient::~URLSessionHTTPClient() = default;

// Builds the platform request from the destination, method, body and headers, and throws
// incompleteHTTPRequest when no URL can be made of them.
platform::net::UrlRequest URLSessionHTTPClient::urlRequest(const HTTPRequest &request) const {
    const URI &destination = request.destination();
    platform::foundation::UrlComponents components;
    // The request's own scheme stands, as on the common-runtime engine: a configured protocol type of https must not
    // turn a plain-http endpoint (a local test service, a proxy on loopback) into a TLS one.
    components.setScheme(std::string(rawValue(destination.scheme())));
    components.setPercentEncodedHost(destination.host());
    // Whether the port is the default one is judged by the destination's own scheme.
    const auto port = destination.port();
    // For https, port 443 is left out of the URL while 8443 is kept.
    if (port && *port != clientruntime::port(destination.scheme())) {
        components.setPort(port);
    }
    components.setPercentEncodedPath(destination.path());
    if (!destination.queryItems().empty()) {
        std::string query;
        for (const URIQueryItem &item : destination.queryItems()) {
            if (!query.empty()) {
                query += '&';
            }
            // Names and values are joined as they are and set as an already encoded query, so they
            // must arrive percent-encoded. An item without a value leaves its bare name: a=1
            // followed by flag gives "a=1&flag".
            query += item.name;
            if (item.value) {
                query += '=';
                query += *item.value;
            }
        }
        components.setPercentEncodedQuery(std::move(query));
    }
    // An empty host is refused here, before a URL is even attempted.
    auto url = destination.host().empty() ? std::nullopt : components.url();
    if (!url) {
        throw URLSessionHTTPClientError(URLSessionHTTPClientError::Case::incompleteHTTPRequest);
    }
    platform::net::UrlRequest urlRequest(std::move(*url));
    urlRequest.httpMethod = std::string(rawValue(request.method()));
    urlRequest.timeoutInterval = milliseconds(connectionTimeout_);
    urlRequest.httpShouldHandleCookies = false;
    const ByteStream body = request.body();
    // A streamed body is left out on purpose: send passes it to the task through the bridge.
    if (body.kind() == ByteStream::Case::data && body.data() != nullptr) {
        urlRequest.httpBody = *body.data();
    }
    // Each value on its own line, so a name that occurs twice carries both.
    for (const Headers *headers : {&request.headers(), &config_->defaultHeaders()}) {
        // The request's own headers come first and the defaults are appended after them; a default
        // does not give way to a request header of the same name.
        for (const Header &header : headers->headers()) {
            for (const std::string &value : header.value) {
                urlRequest.headerFields.emplace_back(header.name, value);
            }
        }
    }
    return urlRequest;
}

platform::async::Task<std::shared_ptr<HTTPResponse>> URLSessionHTTPClient::send(std::shared_ptr<HTTPRequest> request) {
    const auto context = telemetry_->contextManager()->current();
    auto tracer = telemetry_->tracerProvider()->getTracer(telemetry_->tracerScope(), telemetry_->tracerAttributes());
    auto span = tracer->createSpan(telemetry_->spanName(), telemetry_->spanAttributes(), SpanKind::internal, context);
    const double started = steadyNow();

    std::exception_ptr failure;
    std::shared_ptr<HTTPResponse> response;
    try {
        // The coroutine suspends here until the continuation is resumed, by the delegate or by the
        // error path below. The lambda captures by reference, which holds only while this frame is
        // suspended.
        response = co_await platform::async::withContinuation<std::shared_ptr<HTTPResponse>>(
            [&](detail::ResponseContinuation continuation) {
                // The caller may go on (and its frame end) once the task is resumed: what follows it is copied.
                const auto currentContext = context;
                const double t0 = steadyNow();
                const ByteStream body = request->body();
                std::shared_ptr<FoundationStreamBridge> bridge;
                if (body.kind() == ByteStream::Case::stream) {
                    const URI &destination = request->destination();
                    bridge = FoundationStreamBridge::create(
                        body.stream(),
                        kBridgeBufferSize,
                        std::nullopt,
                        logger_,
                        telemetry_,
                        destination.port() ? destination.host() + ":" + std::to_string(*destination.port())
                                           : destination.host());
                }
                const double t1 = steadyNow();
                telemetry_->connectionsAcquireDuration()->record(t1 - t0, Attributes(), context);
                // Counts from the start of send, whereas the acquire duration above covers only
                // the body and bridge set-up since t0.
                telemetry_->requestsQueuedDuration()->record(t1 - started, Attributes(), context);

                // The session's running transfers are the operations, its connection limit the concurrency.
                const auto limit = static_cast<std::int64_t>(session_->configuration().maximumConnectionsPerHost);
                const auto running = static_cast<std::int64_t>(session_->runningTransferCount());
                // With a limit of 10 and 12 running transfers, 10 count as held and 2 as waiting.
                // A limit of zero or less counts them all as held.
                const std::int64_t held = limit > 0 ? std::min(limit, running) : running;
                telemetry_->setHttpMetricsUsage({limit, running - held, held, held, running - held});

                std::optional<platform::net::UrlRequest> platformRequest;
                try {
                    platformRequest = urlRequest(*request);
                } catch (...) {
                    // No task or record exists yet, so nothing needs undoing; the error comes out
                    // of the co_await and is caught below like a failed transfer.
                    continuation.resumeThrowing(std::current_exception());
                    return;
                }
                platform::net::UrlStreamTaskOptions options;
                options.body = bridge ? bridge->body() : nullptr;
                options.connectTimeout = milliseconds(connectionTimeout_);
                options.idleTimeout = milliseconds(config_->socketTimeout());
                // The window is cut to whole seconds, 2.7 becoming 2, so a socket time-out below
                // one second would give an empty window and sets no minimum at all.
                if (config_->minimumThroughputBytesPerSecond() > 0 && config_->socketTimeout() >= 1) {
                    options.minimumThroughput = platform::net::UrlStreamTaskOptions::MinimumThroughput{
                        config_->minimumThroughputBytesPerSecond(),
                        std::chrono::seconds(static_cast<std::int64_t>(std::min(config_->socketTimeout(), 1e6)))};
                }
                auto task = session_->streamTask(std::move(*platformRequest), std::move(options), delegate_);
                auto connection = std::make_shared<detail::Connection>(bridge, continuation, telemetry_);
                connection->task = task;
                connection->bodyCeiling = config_->maximumResponseBodyBytes();
                {
                    std::lock_guard lock(delegate_->storage()->lock);
                    // Must come before the task is resumed: the delegate ignores callbacks for a
                    // task it cannot find here, and the caller would then wait without an answer.
                    delegate_->storage()->connections[task.get()] = connection;
                }
                // Leaves the record to the storage, so that this lambda does not delay its
                // destructor, which resumes a caller still waiting and closes an open body.
                connection.reset();
                logger_->debug(
                    [&] {
                        const platform::net::UrlRequest &sent = task->originalRequest();
                        return "URLRequest(" + sent.httpMethod + " " + detail::loggedUrl(sent.url) + ") started";
                    },
                    kClientFile,
                    "send(request:)",
                    __LINE__);
                logger_->debug([&] { return bodyDescription(body); }, kClientFile, "logBodyDescription(_:)", __LINE__);
                // From here the delegate may resume the caller on another thread and end the frame
                // behind the captured references. Code below must use the lambda's own copies,
                // such as bridge and currentContext.
                task->resume();
                if (bridge) {
                    // The captured pointer keeps the bridge alive while it opens; the delegate
                    // closes it when the task completes.
                    platform::async::spawn(
                        platform::async::ThreadPool::shared(),
                        [bridge]() -> platform::async::Task<void> { co_await bridge->open(); });
                }
                telemetry_->connectionsUptime()->record(steadyNow() - t1, Attributes(), currentContext);
            });
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike, which is why the exception is stored first and
    // rethrown only once the span has ended.
    span->end();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return response;
}

} // namespace clientruntime
