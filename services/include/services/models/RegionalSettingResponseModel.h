#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <string>

namespace services {

// An answer without content (persisting regional settings): encodes to {} and decodes from any JSON value.
struct RegionalSettingResponseModel : common::Clonable<RegionalSettingResponseModel> {
    // "{}", or "<RegionalSettingResponseModel.description.failed!>".
    [[nodiscard]] std::string description() const;
};

} // namespace services

template <> struct platform::foundation::CodingTraits<services::RegionalSettingResponseModel> {
    static Value encode(const services::RegionalSettingResponseModel &) { return Value::emptyObject(); }
    static services::RegionalSettingResponseModel decode(const Value &, const DecodingContext &) { return {}; }
};
