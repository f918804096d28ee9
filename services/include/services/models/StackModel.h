#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The answer of the portal's stack query.
struct StackModel : common::Clonable<StackModel> {
    std::optional<std::string> zerna;
    std::optional<std::string> redirectUrl;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("zerna", zerna);
        out.encode("redirectUrl", redirectUrl);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("zerna", zerna);
        in.decode("redirectUrl", redirectUrl);
    }

    // The JSON of a copy; "<StackModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const StackModel &, const StackModel &) = default;
};

} // namespace services
