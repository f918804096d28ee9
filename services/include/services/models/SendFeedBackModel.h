#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <string>

namespace services {

// An answer without content (the feedback post): encodes to {} and decodes from any JSON value.
struct SendFeedBackModel : common::Clonable<SendFeedBackModel> {
    // "{}", or "<SendFeedBackModel.description.failed!>".
    [[nodiscard]] std::string description() const;
};

} // namespace services

template <> struct platform::foundation::CodingTraits<services::SendFeedBackModel> {
    static Value encode(const services::SendFeedBackModel &) { return Value::emptyObject(); }
    static services::SendFeedBackModel decode(const Value &, const DecodingContext &) { return {}; }
};
