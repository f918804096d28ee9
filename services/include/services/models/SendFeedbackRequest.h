#pragma once

#include "services/models/FeedbackUserMetaDataModel.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <string>

namespace services {

// The feedback post. All three keys are required; rating must fit a signed 32-bit number.
struct SendFeedbackRequest {
    std::string description;
    std::int32_t rating = 0;
    FeedbackUserMetaDataModel userMetaData;

    SendFeedbackRequest() = default;
    SendFeedbackRequest(std::string description, std::int32_t rating, FeedbackUserMetaDataModel userMetaData)
        : description(std::move(description)), rating(rating), userMetaData(std::move(userMetaData)) {}

    template <class Fields> void fields(Fields &f) {
        f("description", description);
        f("rating", rating);
        f("userMetaData", userMetaData);
    }
};

} // namespace services
