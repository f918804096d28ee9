#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The colours of the portal theme, as the portal sends them.
struct StylingPropertyModel : DescribedRecord<StylingPropertyModel> {
    std::optional<std::string> spinnerColor;
    std::optional<std::string> bodyTextColor;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> buttonColor;
    std::optional<std::string> linkColor;

    template <class Fields> void fields(Fields &f) {
        f("spinnerColor", spinnerColor);
        f("bodyTextColor", bodyTextColor);
        f("backgroundColor", backgroundColor);
        f("buttonColor", buttonColor);
        f("linkColor", linkColor);
    }

    friend bool operator==(const StylingPropertyModel &, const StylingPropertyModel &) = default;
};

} // namespace services
