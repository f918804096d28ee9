/*
 * Lends connections from a C connection manager, either to a coroutine or to a closure. Both paths
 * give C a retained core as user data; the callback takes it back and delivers either a facade
 * that fits the connection's protocol version or the error. Cores and facades share ownership of
 * the manager, so its C object is not released while a facade still has a connection to give back.
 */
#include "runtimekit/HTTPClientConnectionManager.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/HTTP2ClientConnection.h"
#include "runtimekit/RetainedByC.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/http/connection.h>

namespace runtimekit {

using platform::async::Task;

namespace {

using Connection = std::shared_ptr<HTTPClientConnection>;

// One acquisition through C: the waiting caller and the manager, kept while it is under way.
class HTTPClientConnectionManagerCallbackCore : public ContinuationCore<Connection> {
public:
    HTTPClientConnectionManagerCallbackCore(
        platform::async::Continuation<Connection> continuation,
        std::shared_ptr<HTTPClientConnectionManager> connectionManager)
        : ContinuationCore<Connection>(std::move(continuation)), connectionManager(std::move(connectionManager)) {}

    // Goes on to the facade, which must return its connection to the manager it came from.
    std::shared_ptr<HTTPClientConnectionManager> connectionManager;
};

// The facade of an acquired C connection of |manager|.
Connection facadeOf(tazu_http_connection *connection, const std::shared_ptr<HTTPClientConnectionManager> &manager) {
    // On success the facade takes over the duty to give the connection back. In the default case
    // there is no facade to do it, so it is done by hand before the throw; otherwise the manager
    // would count the connection as lent for good.
    switch (tazu_http_connection_get_version(connection)) {
        case TAZU_HTTP_VERSION_1_1:
            return std::make_shared<HTTPClientConnection>(connection, manager);
        case TAZU_HTTP_VERSION_2:
            return std::make_shared<HTTP2ClientConnection>(connection, manager);
        default:
            // Not one this facade speaks: it goes back to the pool.
            (void)tazu_http_connection_manager_release_connection(manager->rawValue(), connection);
            throw CommonRunTimeError(CRTError(TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL));
    }
}

void onConnectionAcquired(tazu_http_connection *connection, int errorCode, void *userData) {
    platform::core::guardCallback("HTTPClientConnectionManager::onConnectionAcquired", [&] {
        // The cast holds because acquireFrom, which registers this callback, names this core type
        // to awaitCCompletion.
        auto core = std::static_pointer_cast<HTTPClientConnectionManagerCallbackCore>(
            ContinuationCore<Connection>::takeRetained(userData));
        // The facade is made in a closure and not beforehand, because with an error code there may
        // be no connection whose version could be asked.
        core->complete(errorCode, [&]() -> Connection { return facadeOf(connection, core->connectionManager); });
    });
}

// One acquisition through C for a closure.
class AcquisitionCore : public RetainedByC<AcquisitionCore> {
public:
    AcquisitionCore(
        HTTPClientConnectionManager::OnConnection done, std::shared_ptr<HTTPClientConnectionManager> manager)
        : done(std::move(done)), manager(std::move(manager)) {}

    HTTPClientConnectionManager::OnConnection done;
    std::shared_ptr<HTTPClientConnectionManager> manager;
};

// Calls done with either a connection and no failure, or no connection and a failure. For example,
// a connection of another version arrives with error code 0; facadeOf gives it back and throws,
// and done gets a null connection with the unsupported protocol error.
void onConnectionHanded(tazu_http_connection *connection, int errorCode, void *userData) {
    platform::core::guardCallback("HTTPClientConnectionManager::onConnectionHanded", [&] {
        std::shared_ptr<AcquisitionCore> core = AcquisitionCore::takeRetained(userData);
        Connection made;
        std::exception_ptr failure;
        if (errorCode != 0) {
            failure = std::make_exception_ptr(CommonRunTimeError(CRTError(errorCode)));
        } else {
            try {
                made = facadeOf(connection, core->manager);
            } catch (...) {
                // Caught here and not left to the guard, so that done still hears of the failure.
                failure = std::current_exception();
            }
        }
        // The caller's reference keeps the manager meanwhile; the connection holds its own.
        core->manager.reset();
        core->done(std::move(made), std::move(failure));
    });
}

} // namespace

std::shared_ptr<HTTPClientConnectionManager>
HTTPClientConnectionManager::make(const HTTPClientConnectionOptions &options) {
    // Checked before anything is made in C, so there is nothing to undo on this throw.
    if (!options.clientBootstrap) {
        throw CommonRunTimeError(
            CRTError(TAZU_ERROR_INVALID_ARGUMENT, "A connection manager needs a client bootstrap."));
    }
    tazu_http_connection_manager *raw =
        ShutdownCallbackCore::makeCObject(options, [](const tazu_http_connection_manager_options &c) {
            return tazu_http_connection_manager_new(processAllocator(), &c);
        });
    return std::make_shared<HTTPClientConnectionManager>(Passkey{}, raw);
}

HTTPClientConnectionManager::~HTTPClientConnectionManager() {
    tazu_http_connection_manager_release(rawValue_);
}

Task<Connection> HTTPClientConnectionManager::acquireConnection() {
    return acquireFrom(shared_from_this());
}

Task<Connection> HTTPClientConnectionManager::acquireFrom(std::shared_ptr<HTTPClientConnectionManager> manager) {
    // This frame holds the manager too, so that its last reference never goes inside a C callback.
    co_return co_await awaitCCompletion<Connection, HTTPClientConnectionManagerCallbackCore>(
        [&manager](void *userData) {
            // Every outcome arrives through the completion, possibly before this call returns.
            tazu_http_connection_manager_acquire_connection(manager->rawValue_, onConnectionAcquired, userData);
            // The C call returns no status, so there is no refusal at submission to report; 0
            // stands for submitted.
            return 0;
        },
        manager);
}

// done may run on this thread before this function returns, or later on one of C's, so a caller
// should not hold a lock that done also takes.
void HTTPClientConnectionManager::acquireConnection(OnConnection done) {
    // C gets a reference of its own through passRetained, which onConnectionHanded takes back. The
    // local one keeps the core alive to the end of this function even if the completion has
    // already run.
    auto core = std::make_shared<AcquisitionCore>(std::move(done), shared_from_this());
    // Every outcome arrives through the completion, possibly before this call returns.
    tazu_http_connection_manager_acquire_connection(rawValue_, onConnectionHanded, core->passRetained());
}

HTTPClientConnectionManagerMetrics HTTPClientConnectionManager::fetchMetrics() const {
    tazu_http_manager_metrics metrics{};
    tazu_http_connection_manager_fetch_metrics(rawValue_, &metrics);
    // The fields are filled by position: available, pending, then leased. Reordering the struct
    // would swap the numbers without a compile error.
    return {metrics.available_concurrency, metrics.pending_concurrency_acquires, metrics.leased_concurrency};
}

} // namespace runtimekit
