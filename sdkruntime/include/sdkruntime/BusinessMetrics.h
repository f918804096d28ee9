#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/Headers.h"

#include <map>
#include <optional>
#include <string>

namespace sdkruntime {

class UserAgentValuesFromConfig;

// The features an operation call used, from feature name to its one-character code, under the context entry
// "BusinessMetrics". The user agent sends the codes.
inline const clientruntime::AttributeKey<std::map<std::string, std::string>> businessMetricsKey{"BusinessMetrics"};

// The stored features; empty when none are.
[[nodiscard]] std::map<std::string, std::string> businessMetrics(const clientruntime::Context &context);
// Merges |features| into the stored ones, a new code replacing the stored code of the same feature.
void setBusinessMetrics(clientruntime::Context &context, const std::map<std::string, std::string> &features);

// Records the call's features into |context|: the retry mode, an endpoint override, the account-id mode, SigV4a
// signing, a resolved account id, the request checksum algorithm, the two checksum settings, and the RPC v2 CBOR
// protocol of |headers|.
void recordBusinessMetrics(
    const UserAgentValuesFromConfig &config, clientruntime::Context &context, const clientruntime::Headers &headers);

} // namespace sdkruntime
