#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <string>

namespace services {

// An answer without content (the ping): encodes to {} and decodes from any JSON value.
struct EmptyResponseModel : common::Clonable<EmptyResponseModel> {
    // "{}", or "<EmptyResponseModel.description.failed!>".
    [[nodiscard]] std::string description() const;
};

} // namespace services

template <> struct platform::foundation::CodingTraits<services::EmptyResponseModel> {
    static Value encode(const services::EmptyResponseModel &) { return Value::emptyObject(); }
    static services::EmptyResponseModel decode(const Value &, const DecodingContext &) { return {}; }
};
