#include "SessionDelegate.h"

#include "clientruntime/AttributeKey.h"
#include "clientruntime/LogMasking.h"
#include "clientruntime/URLSessionHTTPClientError.h"
#include "clientruntime/URLSessionTrust.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace clientruntime::detail {

using platform::net::UrlChallengeDisposition;

namespace {

constexpr const char *kFile = "Wrenfold/URLSessionHTTPClient.cpp";

std::exception_ptr clientError(URLSessionHTTPClientError::Case errorCase) {
    return std::make_exception_ptr(URLSessionHTTPClientError(errorCase));
}

std::string requestLine(const platform::net::UrlStreamTask &task) {
    const auto &request = task.originalRequest();
    return request.httpMethod + " " + loggedUrl(request.url);
}

// The Content-Length of a head, when it holds one that is a plain decimal number.
std::optional<std::size_t> declaredBodyLength(const std::vector<std::pair<std::string, std::string>> &fields) {
    for (const auto &[name, value] : fields) {
        if (name.size() != 14 || !std::equal(name.begin(), name.end(), "content-length", [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            continue;
        }
        std::size_t length = 0;
        const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (failure != std::errc() || end != value.data() + value.size()) {
            return std::nullopt;
        }
        return length;
    }
    return std::nullopt;
}

} // namespace

std::string serverAddress(const platform::foundation::Url &url) {
    auto host = url.host();
    if (!host || host->empty()) {
        return "unknown";
    }
    return url.port() ? *host + ":" + std::to_string(*url.port()) : *host;
}

std::string loggedUrl(const platform::foundation::Url &url) {
    auto components = url.components();
    const auto &query = components.percentEncodedQuery();
    if (!query) {
        return url.absoluteString();
    }
    std::string masked;
    std::string_view rest = *query;
    while (true) {
        const std::size_t amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            masked += item;
        } else {
            std::string_view name = item.substr(0, equals);
            masked += name;
            masked += '=';
            masked += loggedQueryValue(name, item.substr(equals + 1));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        masked += '&';
        rest.remove_prefix(amp + 1);
    }
    components.setPercentEncodedQuery(std::move(masked));
    return components.string();
}

Connection::Connection(
    std::shared_ptr<FoundationStreamBridge> bridge,
    ResponseContinuation resumption,
    std::shared_ptr<HttpTelemetry> instruments)
    : streamBridge(std::move(bridge)), continuation(std::move(resumption)), telemetry(std::move(instruments)) {}

Connection::~Connection() {
    if (continuation) {
        resumeThrowing(clientError(URLSessionHTTPClientError::Case::unresumedConnection));
        responseStream->close();
    } else if (!responseStream->isClosed()) {
        responseStream->closeWithError(clientError(URLSessionHTTPClientError::Case::unclosedResponseStream));
    }
}

void Connection::resumeThrowing(std::exception_ptr failure) {
    if (auto waiting = std::exchange(continuation, std::nullopt)) {
        waiting->resumeThrowing(std::move(failure));
    }
}

void SessionDelegate::receiveHead(
    platform::net::UrlStreamTask &task, const platform::net::HttpUrlResponse *response, HeaderFields fields) {
    logger_->debug(
        "urlSession(_:dataTask:didReceive response:) called",
        kFile,
        "urlSession(_:dataTask:didReceive:completionHandler:)",
        __LINE__);
    std::lock_guard lock(storage_->lock);
    auto found = storage_->connections.find(&task);
    if (found == storage_->connections.end()) {
        return;
    }
    Connection &connection = *found->second;
    if (response == nullptr) {
        logger_->error(
            "Received non-HTTP urlResponse", kFile, "urlSession(_:dataTask:didReceive:completionHandler:)", __LINE__);
        connection.resumeThrowing(clientError(URLSessionHTTPClientError::Case::responseNotHTTP));
        return;
    }
    // A body of declared length is kept in one piece as it arrives, so that reading it whole joins nothing.
    if (const auto length = declaredBodyLength(fields);
        length && *length > 0 && (!connection.bodyCeiling || *length <= *connection.bodyCeiling)) {
        connection.responseStream->reserve(std::min(*length, kHeldBodyBytes));
    }
    // The response is made from these by the job that hands it over, not here on the session's worker.
    connection.heldHead = HeldHead{response->statusCode, std::move(fields)};
    storage_->held.push_back(found->second);
}

void SessionDelegate::didFinishTurn() {
    // Each continuation leaves its record with what its response is made of, so that a completion that comes before
    // the job runs finds the caller served.
    std::vector<Handed> handed;
    {
        std::lock_guard lock(storage_->lock);
        handed.swap(storage_->completed);
        for (const std::shared_ptr<Connection> &connection : storage_->held) {
            if (connection->heldHead && connection->continuation) {
                handed.push_back(take(*connection));
            }
            connection->heldHead.reset();
        }
        storage_->held.clear();
    }
    handOn(std::move(handed));
}

Handed SessionDelegate::take(Connection &connection) {
    Handed handed{
        *std::exchange(connection.continuation, std::nullopt),
        std::move(*connection.heldHead),
        connection.responseStream,
        connection.bodyCeiling,
        connection.task};
    connection.heldHead.reset();
    return handed;
}

void SessionDelegate::handOn(std::vector<Handed> handed) {
    if (handed.empty()) {
        return;
    }
    // A turn may end with hundreds of responses: they are made in as many jobs as the pool has threads, so that all
    // of them make responses (and then run the callers resumed) rather than one making them all while the others
    // wait for its next caller.
    auto &pool = platform::async::ThreadPool::shared();
    const std::size_t jobs = std::clamp<std::size_t>(handed.size() / kHandedPerJob, 1, pool.threadCount());
    for (std::size_t job = 1; job < jobs; ++job) {
        const auto begin = handed.begin() + static_cast<std::ptrdiff_t>(handed.size() * job / jobs);
        const auto end = handed.begin() + static_cast<std::ptrdiff_t>(handed.size() * (job + 1) / jobs);
        std::vector<Handed> part(std::make_move_iterator(begin), std::make_move_iterator(end));
        pool.post([part = std::move(part)]() mutable { makeResponses(part); });
    }
    handed.erase(handed.begin() + static_cast<std::ptrdiff_t>(handed.size() / jobs), handed.end());
    pool.post([handed = std::move(handed)]() mutable { makeResponses(handed); });
}

void SessionDelegate::makeResponses(std::vector<Handed> &handed) {
    // All responses first, then all resumes: the callers resumed queue up for the pool's threads to take in turn,
    // instead of one thread waking for each caller while this one makes the next response.
    std::vector<std::shared_ptr<HTTPResponse>> responses;
    responses.reserve(handed.size());
    for (Handed &each : handed) {
        Headers headers;
        for (auto &[name, value] : each.head.fields) {
            headers.add(std::move(name), std::move(value));
        }
        // The status as received, named or not.
        auto response = std::make_shared<HTTPResponse>(
            std::move(headers), receivedHTTPStatusCode(each.head.status), ByteStream::stream(each.body));
        response->setBodyCeiling(each.bodyCeiling);
        response->setTransferCancellation([task = std::move(each.task)] {
            if (auto running = task.lock()) {
                running->cancel();
            }
        });
        responses.push_back(std::move(response));
    }
    for (std::size_t i = 0; i < handed.size(); ++i) {
        handed[i].continuation.resume(std::move(responses[i]));
    }
}

bool SessionDelegate::didReceiveData(platform::net::UrlStreamTask &task, std::span<const std::uint8_t> data) {
    logger_->debug(
        [&] { return "urlSession(_:dataTask:didReceive data:) called (" + std::to_string(data.size()) + " bytes)"; },
        kFile,
        "urlSession(_:dataTask:didReceive:)",
        __LINE__);
    std::lock_guard lock(storage_->lock);
    auto found = storage_->connections.find(&task);
    if (found == storage_->connections.end()) {
        return true;
    }
    Connection &connection = *found->second;
    try {
        connection.responseStream->write(data);
    } catch (...) {
        connection.error = std::current_exception();
        return false; // the session cancels the task
    }
    // A long body does not wait for the end of the turn, in which libcurl may read tens of MiB: its caller gets the
    // response now, so that its reader (and the body's ceiling) keeps up with what arrives.
    if (connection.heldHead && connection.continuation && connection.responseStream->bufferCount() > kHeldBodyBytes) {
        std::vector<Handed> handed;
        handed.push_back(take(connection));
        handOn(std::move(handed));
    }
    if (!connection.receivedAttributes) {
        // Responses from the server of the one before share its attributes rather than making their own.
        std::string address = serverAddress(task.originalRequest().url);
        if (!lastReceivedAttributes_ || address != lastServerAddress_) {
            lastReceivedAttributes_.emplace();
            lastReceivedAttributes_->set(AttributeKey<std::string>("server.address"), address);
            lastServerAddress_ = std::move(address);
        }
        connection.receivedAttributes = lastReceivedAttributes_;
    }
    connection.telemetry->bytesReceived()->add(
        static_cast<std::int64_t>(data.size()),
        connection.receivedAttributes,
        connection.telemetry->contextManager()->current());
    return true;
}

void SessionDelegate::didComplete(
    platform::net::UrlStreamTask &task, const std::optional<platform::net::UrlError> &platformError) {
    if (platformError) {
        logger_->error(
            [&] {
                return "URLRequest(" + requestLine(task) + ") failed with error: " + platformError->description() +
                       (platformError->detail().empty() ? "" : " (" + platformError->detail() + ")");
            },
            kFile,
            "urlSession(_:task:didCompleteWithError:)",
            __LINE__);
    } else {
        logger_->debug(
            [&] { return "URLRequest(" + requestLine(task) + ") succeeded"; },
            kFile,
            "urlSession(_:task:didCompleteWithError:)",
            __LINE__);
    }
    std::shared_ptr<FoundationStreamBridge> bridge;
    // Without a bridge to close the record goes at once, here; it is let go outside the lock.
    std::shared_ptr<Connection> removed;
    std::vector<Handed> completed;
    {
        std::lock_guard lock(storage_->lock);
        auto found = storage_->connections.find(&task);
        if (found == storage_->connections.end()) {
            return;
        }
        Connection &connection = *found->second;
        // A caller whose response is held for the end of the turn is served: it gets that response, and its body
        // ends here.
        const bool waiting = connection.continuation && !connection.heldHead;
        bridge = connection.streamBridge;
        // What failed first on this side wins: a body chunk that could not be kept, a body that could not be read.
        std::exception_ptr error = connection.error;
        if (!error && bridge) {
            error = bridge->failure();
        }
        if (!error && platformError) {
            error = std::make_exception_ptr(*platformError);
        }
        if (!error) {
            if (waiting) {
                connection.resumeThrowing(clientError(URLSessionHTTPClientError::Case::closedBeforeResponse));
            }
            connection.responseStream->close();
        } else if (waiting) {
            connection.resumeThrowing(error);
            connection.responseStream->close();
        } else {
            connection.responseStream->closeWithError(error);
        }
        // A held response whose body has ended waits for nothing more: it goes with the others completed in this
        // turn, a few at a time, so that their callers go on while the session's worker finishes the rest of the
        // turn's transfers (hundreds of them, a millisecond and more) rather than all after it.
        if (connection.heldHead && connection.continuation) {
            storage_->completed.push_back(take(connection));
            if (storage_->completed.size() >= kCompletedPerJob) {
                completed.swap(storage_->completed);
            }
        }
        if (!bridge) {
            removed = std::move(found->second);
            storage_->connections.erase(found);
        }
    }
    handOn(std::move(completed));
    if (!bridge) {
        return;
    }
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [storage = storage_, bridge, key = &task]() -> platform::async::Task<void> {
            if (bridge) {
                co_await bridge->close();
            }
            std::shared_ptr<Connection> removed;
            std::lock_guard lock(storage->lock);
            auto found = storage->connections.find(key);
            if (found != storage->connections.end()) {
                removed = std::move(found->second);
                storage->connections.erase(found);
            }
        });
}

UrlChallengeDisposition
SessionDelegate::didReceiveServerTrust(platform::net::UrlStreamTask &, const platform::net::UrlServerTrust &trust) {
    constexpr const char *function = "didReceive(serverTrustChallenge:completionHandler:)";
    if (!tlsOptions_ || !tlsOptions_->certificate()) {
        logger_->debug(
            "Either TLSOptions not set or missing values! Using default trust store.", kFile, function, __LINE__);
        return UrlChallengeDisposition::performDefaultHandling;
    }
    std::optional<platform::net::UrlCertificate> certificate;
    try {
        // Read again for every challenge: nothing is kept between them.
        const std::string der =
            platform::foundation::Bundle::main()->contentsOfResource(*tlsOptions_->certificate(), "der");
        certificate = platform::net::UrlCertificate::fromDer(
            std::span(reinterpret_cast<const std::uint8_t *>(der.data()), der.size()));
    } catch (const platform::foundation::ResourceError &) {
    }
    if (!certificate) {
        logger_->debug("Certificate not found! Using default trust store.", kFile, function, __LINE__);
        return UrlChallengeDisposition::performDefaultHandling;
    }
    try {
        (void)evaluate(trust, {*certificate});
        return UrlChallengeDisposition::useCredential;
    } catch (const platform::core::Error &error) {
        logger_->error(
            [&] { return "Trust evaluation threw an error: " + error.description(); }, kFile, function, __LINE__);
    }
    return UrlChallengeDisposition::cancelChallenge;
}

std::optional<platform::net::UrlClientIdentity>
SessionDelegate::didReceiveClientIdentityChallenge(platform::net::UrlStreamTask &) {
    constexpr const char *function = "didReceive(clientIdentityChallenge:completionHandler:)";
    if (!tlsOptions_ || !tlsOptions_->useProvidedKeystore()) {
        logger_->debug(
            "Either TLSOptions not set or missing values! Using default keystore.", kFile, function, __LINE__);
        return std::nullopt;
    }
    auto identity = identityFromPKCS12(
        *platform::foundation::Bundle::main(), *tlsOptions_->pkcs12Path(), *tlsOptions_->pkcs12Password());
    if (!identity) {
        logger_->error(
            "Error accessing keystore! Ensure keystore file exists and password is correct! Using default keystore.",
            kFile,
            function,
            __LINE__);
    }
    return identity;
}

} // namespace clientruntime::detail
