#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectedAuthScheme.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clients::identitypool {

// What the identity pool's auth-scheme resolver decides on: the context's operation name and region.
class OstrelIdentityAuthSchemeResolverParameters final : public clientruntime::AuthSchemeResolverParameters {
public:
    OstrelIdentityAuthSchemeResolverParameters(std::string operation, std::optional<std::string> region)
        : region(std::move(region)), operation_(std::move(operation)) {}

    [[nodiscard]] std::string operation() const override { return operation_; }

    std::optional<std::string> region;

private:
    std::string operation_;
};

// The identity pool's refinement of the runtime's resolver; it asks nothing more.
class OstrelIdentityAuthSchemeResolver : public clientruntime::AuthSchemeResolver {};

// One option per operation: "wrenfold.api#noAuth" for getCredentialsForIdentity, getId, getOpenIdToken and
// unlinkIdentity (compared exactly, by method name), else "tazu.auth#sigv4" with the signing name "ostrel-identity" and
// the region as signing region.
class DefaultOstrelIdentityAuthSchemeResolver final : public OstrelIdentityAuthSchemeResolver {
public:
    // ClientError::authError for parameters of another type, or a signed operation without a region.
    [[nodiscard]] std::vector<clientruntime::AuthOption>
    resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &params) override;
    // ClientError::dataNotFound for a context without an operation name.
    [[nodiscard]] std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
    constructParameters(const clientruntime::Context &context) override;
};

} // namespace clients::identitypool
