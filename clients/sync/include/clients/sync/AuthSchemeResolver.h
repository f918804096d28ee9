#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectedAuthScheme.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clients::sync {

// What the sync service's auth-scheme resolver decides on: the context's operation name and region.
class OstrelSyncAuthSchemeResolverParameters final : public clientruntime::AuthSchemeResolverParameters {
public:
    OstrelSyncAuthSchemeResolverParameters(std::string operation, std::optional<std::string> region)
        : region(std::move(region)), operation_(std::move(operation)) {}

    [[nodiscard]] std::string operation() const override { return operation_; }

    std::optional<std::string> region;

private:
    std::string operation_;
};

// The sync service's refinement of the runtime's resolver; it asks nothing more.
class OstrelSyncAuthSchemeResolver : public clientruntime::AuthSchemeResolver {};

// The one option of every operation, whatever its name: "tazu.auth#sigv4" with the signing name "ostrel-sync" and the
// region as signing region.
class DefaultOstrelSyncAuthSchemeResolver final : public OstrelSyncAuthSchemeResolver {
public:
    // ClientError::authError for parameters of another type, or without a region.
    [[nodiscard]] std::vector<clientruntime::AuthOption>
    resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &params) override;
    // ClientError::dataNotFound for a context without an operation name.
    [[nodiscard]] std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
    constructParameters(const clientruntime::Context &context) override;
};

} // namespace clients::sync
