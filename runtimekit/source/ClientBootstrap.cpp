/*
 * Builds the C client bootstrap from an event loop group and a host resolver, and releases it on
 * destruction. The shutdown callback travels in a core that C holds as user data.
 */
#include "runtimekit/ClientBootstrap.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/HostResolver.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <tazu/io/channel_bootstrap.h>

namespace runtimekit {

ClientBootstrap::ClientBootstrap(
    const EventLoopGroup &eventLoopGroup, const HostResolver &hostResolver, std::function<void()> shutdownCallback) {
    auto core = ShutdownCallbackCore::make(std::move(shutdownCallback));
    tazu_host_resolution_config config = hostResolver.resolutionConfig();
    tazu_client_bootstrap_options options{};
    options.event_loop_group = eventLoopGroup.rawValue();
    options.host_resolver = hostResolver.rawValue();
    // Points at a local, so the address is good only until this constructor returns.
    options.host_resolution_config = &config;
    options.on_shutdown_complete = &ShutdownCallbackCore::onShutdown;
    options.user_data = core->retainedUserData();
    rawValue_ = tazu_client_bootstrap_new(processAllocator(), &options);
    if (rawValue_ == nullptr) {
        // No bootstrap exists to report a shutdown, so the retained core is given back here.
        ShutdownCallbackCore::throwAfterFailedConstruction(options.user_data);
    }
}

ClientBootstrap::~ClientBootstrap() {
    tazu_client_bootstrap_release(rawValue_);
}

} // namespace runtimekit
