#pragma once

#include "platform/foundation/Url.h"

#include <string>
#include <string_view>

namespace app {

class IUIUtility {
public:
    virtual ~IUIUtility() = default;
    // The stored language code, "en" when none is stored.
    [[nodiscard]] virtual std::string getCurrentLanguage() = 0;
    virtual bool setCurrentLanguage(std::string_view code) = 0;
    // Opens |url| in the default browser only when its scheme is https; whether it was opened.
    virtual bool launchWithSystemBrowser(const platform::foundation::Url &url) = 0;
    // The same, also for http.
    virtual bool launchWithSystemBrowserAllowHttp(const platform::foundation::Url &url) = 0;
    // Opens any URL with the default handler of its scheme.
    virtual bool launchNonHttpWithSystemBrowser(const platform::foundation::Url &url) = 0;
};

} // namespace app
