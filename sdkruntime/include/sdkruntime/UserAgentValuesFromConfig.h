/*
 * Takes a snapshot of the settings that the user agent is built from. The templated constructor
 * reads them off a configuration that derives from both configuration bases and passes them to the
 * member-wise constructor, so the object keeps no reference to the configuration.
 * UserAgentMiddleware builds a new one for each attempt, so a change made to the configuration
 * between two attempts shows in the later one.
 */
#pragma once

#include "sdkruntime/TazuDefaultClientConfiguration.h"
#include "sdkruntime/TazuRetryMode.h"

#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/TazuChecksumCalculationMode.h"

#include <concepts>
#include <optional>
#include <string>

namespace sdkruntime {

// What the user agent reads of a client's configuration.
class UserAgentValuesFromConfig {
public:
    // Parameters and members share their names: in the initializer list the name outside the
    // parentheses is the member, the one inside is the parameter.
    UserAgentValuesFromConfig(
        std::optional<std::string> appID,
        std::optional<std::string> endpoint,
        TazuRetryMode tazuRetryMode,
        clientruntime::TazuChecksumCalculationMode requestChecksumCalculation,
        clientruntime::TazuChecksumCalculationMode responseChecksumValidation)
        : appID(std::move(appID)), endpoint(std::move(endpoint)), tazuRetryMode(tazuRetryMode),
          requestChecksumCalculation(requestChecksumCalculation),
          responseChecksumValidation(responseChecksumValidation) {}

    // The endpoint from the configuration's general side, the rest from its SDK side.
    template <typename Config>
    requires std::derived_from<Config, clientruntime::DefaultClientConfiguration> &&
        std::derived_from<Config, TazuDefaultClientConfiguration>
    explicit UserAgentValuesFromConfig(const Config &config)
        : UserAgentValuesFromConfig(
              static_cast<const TazuDefaultClientConfiguration &>(config).appID(),
              static_cast<const clientruntime::DefaultClientConfiguration &>(config).endpoint(),
              config.tazuRetryMode(),
              config.requestChecksumCalculation(),
              config.responseChecksumValidation()) {}

    // Absent when the configuration gave none; no default is put in its place here.
    std::optional<std::string> appID;
    std::optional<std::string> endpoint;
    TazuRetryMode tazuRetryMode;
    clientruntime::TazuChecksumCalculationMode requestChecksumCalculation;
    clientruntime::TazuChecksumCalculationMode responseChecksumValidation;
};

} // namespace sdkruntime
