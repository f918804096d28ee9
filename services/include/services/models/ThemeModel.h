#pragma once

#include "services/models/FooterLinkModel.h"
#include "services/models/StylingPropertyModel.h"
#include <string_view>

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// The portal's branding of the native catalog page.
struct ThemeModel : DescribedRecord<ThemeModel> {
    std::optional<std::string> themeName;
    std::optional<std::string> titleText;
    std::optional<std::string> facIconURL;
    std::optional<std::string> organizationLogoURL;
    std::optional<std::string> stylingName;
    std::optional<std::vector<FooterLinkModel>> footerLinks;
    std::optional<StylingPropertyModel> stylingProperty;

    template <class Fields> void fields(Fields &f) {
        f("themeName", themeName);
        f("titleText", titleText);
        f("facIconURL", facIconURL);
        f("organizationLogoURL", organizationLogoURL);
        f("stylingName", stylingName);
        f("footerLinks", footerLinks);
        f("stylingProperty", stylingProperty);
    }

    static constexpr std::string_view DefaultThemeTerms = "Tazu Service Terms";
    static constexpr std::string_view DefaultThemeLearnMore = "Learn More";
    static constexpr std::string_view QuorvelBannerPackUrl = "pack://application:,,,/Resources/quorvel-banner.png";
    static constexpr std::string_view QuorvelServiceUrl = "https://tazu.example.com/quorvel2/";
    static constexpr std::string_view TermsUrl = "https://tazu.example.com/service-terms/";

    // True when organizationLogoURL and themeName are both present and not empty (no trimming).
    [[nodiscard]] bool isValid() const;
    // A new theme each call: the banner logo and the terms and learn-more footer links.
    [[nodiscard]] static ThemeModel generateDefaultTheme();

    friend bool operator==(const ThemeModel &, const ThemeModel &) = default;
};

} // namespace services
