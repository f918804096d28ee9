#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One footer link of the portal theme.
struct FooterLinkModel : DescribedRecord<FooterLinkModel> {
    std::optional<std::string> footerLinkURL;
    std::optional<std::string> displayName;

    template <class Fields> void fields(Fields &f) {
        f("footerLinkURL", footerLinkURL);
        f("displayName", displayName);
    }

    friend bool operator==(const FooterLinkModel &, const FooterLinkModel &) = default;
};

} // namespace services
