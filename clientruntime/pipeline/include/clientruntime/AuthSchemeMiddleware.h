#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/SelectAuthScheme.h"
#include "clientruntime/SelectedAuthScheme.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The auth-scheme step: the first of the resolver's options that is the no-auth scheme, or that the context's
// schemes enable and whose identity resolver is configured, with its identity resolved and its signing properties
// adjusted by the scheme; stored in the context as the attempt's scheme. Fails with ClientError::authError without
// a resolver, without identity resolvers (even for the no-auth scheme) and when no option fits (each skipped option
// named in the text); failures of the resolver, the scheme and the identity resolver pass through, and no later
// option is tried after one.
class AuthSchemeMiddleware final : public SelectAuthScheme {
public:
    [[nodiscard]] platform::async::Task<std::optional<SelectedAuthScheme>>
    select(std::shared_ptr<Context> attributes) override;

    const std::string id = "AuthSchemeMiddleware";
};

} // namespace clientruntime
