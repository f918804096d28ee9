/*
 * Builds the I/O objects that clients in the process share: event loops, host resolver, client
 * bootstrap and TLS context. The constructor initializes the runtime and the logger first, then
 * makes each object from those before it. A failure reported as a standard exception while making
 * them prints a message and aborts, so callers of shared() have no error to handle.
 */
#include "clientruntime/SDKDefaultIO.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/TLSContextOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace clientruntime {

namespace {

// The one logger error that the constructor lets pass.
constexpr int kUnsupportedOperation = 6;

// Being noreturn, it lets orFatal end its catch block without returning a value.
[[noreturn]] void fatal(const char *message) {
    std::fprintf(
        stderr, "SDKDefaultIO: %s\nPlease report this problem to the developers of quorvel-client.\n", message);
    std::fflush(stderr);
    std::abort();
}

// Returns whatever make returns. Only exceptions derived from std::exception are turned into an
// abort.
template <typename Make> auto orFatal(const char *message, Make &&make) {
    try {
        return make();
    } catch (const std::exception &) {
        fatal(message);
    }
}

} // namespace

SDKDefaultIO::SDKDefaultIO() {
    runtimekit::CommonRuntimeKit::initialize();
    try {
        runtimekit::Logger::initialize(runtimekit::LogTarget::standardOutput(), runtimekit::LogLevel::none);
    } catch (const runtimekit::CommonRunTimeError &error) {
        // Another component set the logger up first: it stays.
        if (error.crtError().code != kUnsupportedOperation) {
            fatal("Logger failed to create. This should never happen.");
        }
    } catch (const std::exception &) {
        fatal("Logger failed to create. This should never happen.");
    }
    eventLoopGroup_ = orFatal("Event Loop Group failed to create. This should never happen.", [] {
        return std::make_shared<runtimekit::EventLoopGroup>(0);
    });
    // Dereferences the event loop group, so it must run after that member is set; the bootstrap
    // below needs both.
    hostResolver_ = orFatal("Host Resolver failed to create. This should never happen.", [this] {
        return runtimekit::HostResolver::makeDefault(*eventLoopGroup_, 8, 30);
    });
    clientBootstrap_ = orFatal(
        "Client Bootstrap failed to create. This could be due to lack\nof memory but should never happen.",
        [this] { return std::make_shared<runtimekit::ClientBootstrap>(*eventLoopGroup_, *hostResolver_); });
    tlsContext_ = orFatal("Tls Context failed to create. This should never happen.", [] {
        std::shared_ptr<runtimekit::TLSContextOptions> options = runtimekit::TLSContextOptions::makeDefault();
        // Makes clients using this context check the server's certificate during the handshake.
        options->setVerifyPeer(true);
        return std::make_shared<runtimekit::TLSContext>(*options, runtimekit::TLSMode::client);
    });
}

// The first call constructs the instance, and threads calling meanwhile wait for it, since a local
// static is initialized once.
const SDKDefaultIO &SDKDefaultIO::shared() {
    // Never destroyed: clients may still use it while the process ends.
    static const SDKDefaultIO *const instance = new SDKDefaultIO();
    return *instance;
}

void SDKDefaultIO::setLogLevel(runtimekit::LogLevel level) {
    try {
        runtimekit::Logger::initialize(runtimekit::LogTarget::standardOutput(), level);
    } catch (const std::exception &) {
        fatal("Logger failed to create. This should never happen.");
    }
}

} // namespace clientruntime
