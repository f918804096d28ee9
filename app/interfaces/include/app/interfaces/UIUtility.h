#pragma once

#include "app/interfaces/IUIUtility.h"

#include <functional>

namespace app {

class UIUtility : public IUIUtility {
public:
    // Hands a URL to the desktop's default handler; whether that could be started.
    using UrlOpener = std::function<bool(const platform::foundation::Url &)>;

    // The default opener hands the URL to the desktop's default application for its scheme (GIO).
    UIUtility();
    explicit UIUtility(UrlOpener opener);

    [[nodiscard]] std::string getCurrentLanguage() override;
    bool setCurrentLanguage(std::string_view code) override;
    bool launchWithSystemBrowser(const platform::foundation::Url &url) override;
    bool launchWithSystemBrowserAllowHttp(const platform::foundation::Url &url) override;
    bool launchNonHttpWithSystemBrowser(const platform::foundation::Url &url) override;

    // False, with a warning saying why, when no application is set for the scheme or it could not be started.
    [[nodiscard]] static bool openWithDesktop(const platform::foundation::Url &url);

private:
    UrlOpener opener_;
};

} // namespace app
