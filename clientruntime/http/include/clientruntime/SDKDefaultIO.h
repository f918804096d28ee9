#pragma once

#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/HostResolver.h"
#include "runtimekit/Logger.h"
#include "runtimekit/TLSContext.h"

#include <memory>

namespace clientruntime {

// The I/O objects that every user of the common runtime in the process shares: one event-loop group (as many threads
// as the runtime chooses), one caching host resolver, one client bootstrap and one default client TLS context that
// verifies its peers. Built on first use of shared(), exactly once however many threads ask, and never destroyed;
// its objects are read-only and used by every client at once.
class SDKDefaultIO {
public:
    // Builds the instance on the first call; a step that fails stops the process (the runtime's own failures, never
    // a caller's). A runtime logger set up earlier by anyone else stays as it is.
    [[nodiscard]] static const SDKDefaultIO &shared();

    // Sets up the runtime logger on standard output at |level|; any failure stops the process. The runtime takes
    // one logger per process: call it before shared() is first used.
    static void setLogLevel(runtimekit::LogLevel level);

    [[nodiscard]] const std::shared_ptr<runtimekit::EventLoopGroup> &eventLoopGroup() const { return eventLoopGroup_; }
    [[nodiscard]] const std::shared_ptr<runtimekit::HostResolver> &hostResolver() const { return hostResolver_; }
    [[nodiscard]] const std::shared_ptr<runtimekit::ClientBootstrap> &clientBootstrap() const {
        return clientBootstrap_;
    }
    [[nodiscard]] const std::shared_ptr<runtimekit::TLSContext> &tlsContext() const { return tlsContext_; }

    SDKDefaultIO(const SDKDefaultIO &) = delete;
    SDKDefaultIO &operator=(const SDKDefaultIO &) = delete;

private:
    SDKDefaultIO();

    std::shared_ptr<runtimekit::EventLoopGroup> eventLoopGroup_;
    std::shared_ptr<runtimekit::HostResolver> hostResolver_;
    std::shared_ptr<runtimekit::ClientBootstrap> clientBootstrap_;
    std::shared_ptr<runtimekit::TLSContext> tlsContext_;
};

} // namespace clientruntime
