#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/Instant.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>

namespace clientruntime {

// What an auth scheme signs with: a credential identity or a bearer token. Held by std::shared_ptr; immutable, any
// thread.
class Identity {
public:
    virtual ~Identity() = default;

    // None: the identity does not expire.
    [[nodiscard]] virtual std::optional<Instant> expiration() const { return std::nullopt; }
};

// Produces identities on demand. Held by std::shared_ptr (the context's "IdentityResolvers" bag holds a
// std::shared_ptr<IdentityResolver> under each scheme id); any thread, concurrently.
class IdentityResolver {
public:
    virtual ~IdentityResolver() = default;

    // Throws the resolver's failure.
    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) = 0;
};

} // namespace clientruntime
