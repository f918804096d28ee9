#pragma once

#include "clientruntime/Identity.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// A bearer token and its optional expiry. A value.
struct BearerTokenIdentity final : Identity {
    explicit BearerTokenIdentity(std::string token, std::optional<Instant> expiration = std::nullopt)
        : token(std::move(token)), expires(expiration) {}

    [[nodiscard]] std::optional<Instant> expiration() const override { return expires; }

    std::string token;
    std::optional<Instant> expires;
};

// A resolver of bearer tokens: getIdentity gives a std::shared_ptr<BearerTokenIdentity>.
class BearerTokenIdentityResolver : public IdentityResolver {};

// The identity of |resolver| as a bearer token; ClientError::authError when it gives another kind.
[[nodiscard]] platform::async::Task<BearerTokenIdentity>
resolveBearerTokenIdentity(std::shared_ptr<IdentityResolver> resolver, std::optional<Attributes> identityProperties);

// One token, handed out unchanged; never fails.
class StaticBearerTokenIdentityResolver final : public BearerTokenIdentityResolver {
public:
    explicit StaticBearerTokenIdentityResolver(BearerTokenIdentity token) : token_(std::move(token)) {}

    [[nodiscard]] platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) override;

    [[nodiscard]] const BearerTokenIdentity &token() const { return token_; }

private:
    BearerTokenIdentity token_;
};

} // namespace clientruntime
