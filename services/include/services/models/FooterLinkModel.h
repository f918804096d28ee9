#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One footer link of the portal theme.
struct FooterLinkModel : common::Clonable<FooterLinkModel> {
    std::optional<std::string> footerLinkURL;
    std::optional<std::string> displayName;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("footerLinkURL", footerLinkURL);
        out.encode("displayName", displayName);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("footerLinkURL", footerLinkURL);
        in.decode("displayName", displayName);
    }

    // The JSON of a copy; "<FooterLinkModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const FooterLinkModel &, const FooterLinkModel &) = default;
};

} // namespace services
