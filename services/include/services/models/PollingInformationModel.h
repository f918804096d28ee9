#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// Polling advice while an on-demand instance is being prepared.
struct PollingInformationModel : common::Clonable<PollingInformationModel> {
    std::optional<std::int64_t> nextRetryIntervalInMillis;
    std::optional<std::int64_t> approximateWaitTimeInSeconds;
    std::optional<std::int64_t> totalWaitTimeInSeconds;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("nextRetryIntervalInMillis", nextRetryIntervalInMillis);
        out.encode("approximateWaitTimeInSeconds", approximateWaitTimeInSeconds);
        out.encode("totalWaitTimeInSeconds", totalWaitTimeInSeconds);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("nextRetryIntervalInMillis", nextRetryIntervalInMillis);
        in.decode("approximateWaitTimeInSeconds", approximateWaitTimeInSeconds);
        in.decode("totalWaitTimeInSeconds", totalWaitTimeInSeconds);
    }

    // The JSON of a copy; "<PollingInformationModel.toString.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const PollingInformationModel &, const PollingInformationModel &) = default;
};

} // namespace services
