#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The colours of the portal theme, as the portal sends them.
struct StylingPropertyModel : common::Clonable<StylingPropertyModel> {
    std::optional<std::string> spinnerColor;
    std::optional<std::string> bodyTextColor;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> buttonColor;
    std::optional<std::string> linkColor;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("spinnerColor", spinnerColor);
        out.encode("bodyTextColor", bodyTextColor);
        out.encode("backgroundColor", backgroundColor);
        out.encode("buttonColor", buttonColor);
        out.encode("linkColor", linkColor);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("spinnerColor", spinnerColor);
        in.decode("bodyTextColor", bodyTextColor);
        in.decode("backgroundColor", backgroundColor);
        in.decode("buttonColor", buttonColor);
        in.decode("linkColor", linkColor);
    }

    // The JSON of a copy; "<StylingPropertyModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const StylingPropertyModel &, const StylingPropertyModel &) = default;
};

} // namespace services
