#pragma once

// The settings every client test starts from: region "us-east-1" (signing region too), static credentials, the
// in-process engine, retries that do not wait, and nothing read from outside but what the clean environment holds.

#include "clients/runners/testkit/FakeEngine.h"

#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/RetryBackoffStrategy.h"
#include "clientruntime/RetryStrategyOptions.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace clients::runners::testkit {

struct NoBackoff final : clientruntime::RetryBackoffStrategy {
    [[nodiscard]] double computeNextBackoffDelay(std::int64_t) const override { return 0; }
};

inline clientruntime::RetryStrategyOptions retriesWithoutWaiting(std::int64_t maxRetries = 2) {
    return clientruntime::RetryStrategyOptions(
        std::make_shared<NoBackoff>(),
        maxRetries,
        500,
        500,
        clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
}

inline std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> staticCredentials() {
    return std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
        clientruntime::TazuCredentialIdentity("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"));
}

template <typename Configuration> typename Configuration::Settings settingsOver(std::shared_ptr<FakeEngine> engine) {
    return typename Configuration::Settings{
        .tazuCredentialIdentityResolver = staticCredentials(),
        .region = "us-east-1",
        .signingRegion = "us-east-1",
        .retryStrategyOptions = retriesWithoutWaiting(),
        .httpClientEngine = std::move(engine),
    };
}

} // namespace clients::runners::testkit
