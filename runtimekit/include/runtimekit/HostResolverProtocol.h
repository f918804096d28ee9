#pragma once

#include "runtimekit/HostAddress.h"

#include <platform/async/Task.h>

#include <optional>
#include <string>
#include <vector>

namespace runtimekit {

// What a resolution asks for; only the host name is used.
struct HostResolverArguments {
    std::string hostName;
    std::optional<std::string> service = std::nullopt;
};

// A host-name resolver with a cache of addresses.
class HostResolverProtocol {
public:
    virtual ~HostResolverProtocol() = default;

    // The addresses of the host (possibly none). Throws CommonRunTimeError with the resolver's error.
    [[nodiscard]] virtual platform::async::Task<std::vector<HostAddress>>
    resolveAddress(HostResolverArguments args) = 0;
    // That a connection to |address| failed; the cache ranks it down.
    virtual void reportFailureOnAddress(const HostAddress &address) = 0;
    // Drops the cached addresses of one host, or of all; never fails.
    [[nodiscard]] virtual platform::async::Task<void> purgeCache(HostResolverArguments args) = 0;
    [[nodiscard]] virtual platform::async::Task<void> purgeCache() = 0;
};

} // namespace runtimekit
