#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The portal's answer to ending a session: where to send the user afterwards.
struct EndSessionModel : common::Clonable<EndSessionModel> {
    std::optional<std::string> redirectURL;

    void encode(platform::foundation::KeyedEncoder &out) const { out.encode("redirectURL", redirectURL); }
    void decode(const platform::foundation::KeyedDecoder &in) { in.decode("redirectURL", redirectURL); }

    // The JSON of a copy; "<EndSessionModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const EndSessionModel &, const EndSessionModel &) = default;
};

} // namespace services
