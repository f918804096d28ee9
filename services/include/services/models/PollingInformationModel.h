#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// Polling advice while an on-demand instance is being prepared.
struct PollingInformationModel : DescribedRecord<PollingInformationModel> {
    std::optional<std::int64_t> nextRetryIntervalInMillis;
    std::optional<std::int64_t> approximateWaitTimeInSeconds;
    std::optional<std::int64_t> totalWaitTimeInSeconds;

    template <class Fields> void fields(Fields &f) {
        f("nextRetryIntervalInMillis", nextRetryIntervalInMillis);
        f("approximateWaitTimeInSeconds", approximateWaitTimeInSeconds);
        f("totalWaitTimeInSeconds", totalWaitTimeInSeconds);
    }

    static constexpr std::string_view descriptionFailureText = "<PollingInformationModel.toString.failed!>";

    friend bool operator==(const PollingInformationModel &, const PollingInformationModel &) = default;
};

} // namespace services
