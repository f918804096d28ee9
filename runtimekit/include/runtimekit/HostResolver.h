#pragma once

#include "runtimekit/HostResolverProtocol.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace runtimekit {

class EventLoopGroup;

// The C runtime's default resolver (the platform's name resolution, a cache per host name). Answers always arrive
// later, on a thread of the resolver or of its event-loop group.
class HostResolver final : public HostResolverProtocol {
    struct Passkey {};

public:
    // At most |maxHosts| host names cached, each answer kept at most |maxTTL| seconds. Throws CommonRunTimeError.
    [[nodiscard]] static std::shared_ptr<HostResolver> makeDefault(
        const EventLoopGroup &eventLoopGroup,
        std::size_t maxHosts,
        std::size_t maxTTL,
        std::function<void()> shutdownCallback = {});

    HostResolver(Passkey, tazu_host_resolver *rawValue, std::size_t maxTTL) : rawValue_(rawValue), maxTTL_(maxTTL) {}
    ~HostResolver() override;
    HostResolver(const HostResolver &) = delete;
    HostResolver &operator=(const HostResolver &) = delete;

    // An empty name fails with the C resolver's error (TAZU_IO_DNS_INVALID_NAME).
    [[nodiscard]] platform::async::Task<std::vector<HostAddress>> resolveAddress(HostResolverArguments args) override;
    void reportFailureOnAddress(const HostAddress &address) override;
    // A host never resolved purges nothing and completes all the same.
    [[nodiscard]] platform::async::Task<void> purgeCache(HostResolverArguments args) override;
    [[nodiscard]] platform::async::Task<void> purgeCache() override;

    [[nodiscard]] tazu_host_resolver *rawValue() const { return rawValue_; }
    [[nodiscard]] std::size_t maxTTL() const { return maxTTL_; }

    // The C resolution configuration of every resolution and of bootstraps over this resolver.
    [[nodiscard]] tazu_host_resolution_config resolutionConfig() const;

private:
    tazu_host_resolver *rawValue_;
    std::size_t maxTTL_;
};

} // namespace runtimekit
