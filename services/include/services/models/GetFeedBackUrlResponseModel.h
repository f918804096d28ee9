#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The answer of the feedback-URL query.
struct GetFeedBackUrlResponseModel : common::Clonable<GetFeedBackUrlResponseModel> {
    std::optional<std::string> feedbackUrl;

    void encode(platform::foundation::KeyedEncoder &out) const { out.encode("feedbackUrl", feedbackUrl); }
    void decode(const platform::foundation::KeyedDecoder &in) { in.decode("feedbackUrl", feedbackUrl); }

    // The JSON of a copy; "<GetFeedBackUrlResponseModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const GetFeedBackUrlResponseModel &, const GetFeedBackUrlResponseModel &) = default;
};

} // namespace services
