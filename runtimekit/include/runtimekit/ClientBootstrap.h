#pragma once

#include <functional>

struct tazu_client_bootstrap;

namespace runtimekit {

class EventLoopGroup;
class HostResolver;

// Turns "connect to host:port" into channels on a group's loops, names resolved by a resolver. The C bootstrap takes
// its own references on both, so they may go before it does; its shutdown callback runs once it is gone, after which
// the group and the resolver it held can finish in turn.
class ClientBootstrap {
public:
    // Throws CommonRunTimeError.
    ClientBootstrap(
        const EventLoopGroup &eventLoopGroup,
        const HostResolver &hostResolver,
        std::function<void()> shutdownCallback = {});
    ~ClientBootstrap();
    ClientBootstrap(const ClientBootstrap &) = delete;
    ClientBootstrap &operator=(const ClientBootstrap &) = delete;

    [[nodiscard]] tazu_client_bootstrap *rawValue() const { return rawValue_; }

private:
    tazu_client_bootstrap *rawValue_;
};

} // namespace runtimekit
