/*
 * Pairs a getter with a setter for each setting, all pure virtual, so the concrete configuration
 * decides how values are stored. The base is inherited virtually, so a configuration that also
 * implements another interface derived that way holds one ClientConfiguration, not two. Optional
 * settings can be unset again with nullopt; the retry mode and both checksum modes must hold a
 * value.
 */
#pragma once

#include "sdkruntime/TazuRetryMode.h"

#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/TazuChecksumCalculationMode.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The SDK settings that every generated client configuration carries, so that plug-ins and the user agent read
// and write them without knowing the client. Found with dynamic_cast.
class TazuDefaultClientConfiguration : public virtual clientruntime::ClientConfiguration {
public:
    // Returned by value, so a caller's copy keeps the resolver alive even if the setter replaces
    // it meanwhile.
    [[nodiscard]] virtual std::shared_ptr<clientruntime::TazuCredentialIdentityResolver>
    tazuCredentialIdentityResolver() const = 0;
    virtual void
    setTazuCredentialIdentityResolver(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> value) = 0;
    // Has three states: nullopt means unset, which is distinct from an explicit false.
    [[nodiscard]] virtual std::optional<bool> useFIPS() const = 0;
    virtual void setUseFIPS(std::optional<bool> value) = 0;
    [[nodiscard]] virtual std::optional<bool> useDualStack() const = 0;
    virtual void setUseDualStack(std::optional<bool> value) = 0;
    [[nodiscard]] virtual std::optional<std::string> appID() const = 0;
    virtual void setAppID(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual TazuRetryMode tazuRetryMode() const = 0;
    virtual void setTazuRetryMode(TazuRetryMode value) = 0;
    // Counts the first try too, so 3 attempts means at most 2 retries.
    [[nodiscard]] virtual std::optional<std::int64_t> maxAttempts() const = 0;
    virtual void setMaxAttempts(std::optional<std::int64_t> value) = 0;
    [[nodiscard]] virtual clientruntime::TazuChecksumCalculationMode requestChecksumCalculation() const = 0;
    virtual void setRequestChecksumCalculation(clientruntime::TazuChecksumCalculationMode value) = 0;
    [[nodiscard]] virtual clientruntime::TazuChecksumCalculationMode responseChecksumValidation() const = 0;
    virtual void setResponseChecksumValidation(clientruntime::TazuChecksumCalculationMode value) = 0;
    [[nodiscard]] virtual std::optional<bool> ignoreConfiguredEndpointURLs() const = 0;
    virtual void setIgnoreConfiguredEndpointURLs(std::optional<bool> value) = 0;
};

} // namespace sdkruntime
