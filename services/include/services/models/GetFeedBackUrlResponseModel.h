#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The answer of the feedback-URL query.
struct GetFeedBackUrlResponseModel : DescribedRecord<GetFeedBackUrlResponseModel> {
    std::optional<std::string> feedbackUrl;

    template <class Fields> void fields(Fields &f) { f("feedbackUrl", feedbackUrl); }

    friend bool operator==(const GetFeedBackUrlResponseModel &, const GetFeedBackUrlResponseModel &) = default;
};

} // namespace services
