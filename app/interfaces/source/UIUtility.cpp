#include "app/interfaces/UIUtility.h"

#include "app/interfaces/K.h"
#include "app/interfaces/LocalizationUtility.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/Text.h"

#include <gio/gio.h>

namespace app {

namespace {

bool schemeIs(const platform::foundation::Url &url, bool allowHttp) {
    const auto &scheme = url.components().scheme();
    if (!scheme) {
        return false;
    }
    std::string normalized =
        platform::foundation::lowercased(platform::foundation::trimmingWhitespaceAndNewlines(*scheme));
    return normalized == "https" || (allowHttp && normalized == "http");
}

} // namespace

UIUtility::UIUtility() : opener_(&UIUtility::openWithDesktop) {}

UIUtility::UIUtility(UrlOpener opener) : opener_(std::move(opener)) {}

std::string UIUtility::getCurrentLanguage() {
    return LocalizationUtility::getSystemLanguageCode().value_or(std::string(K::DefaultLocaleCode));
}

bool UIUtility::setCurrentLanguage(std::string_view code) {
    return LocalizationUtility::setSystemLanguageCode(code);
}

bool UIUtility::launchWithSystemBrowser(const platform::foundation::Url &url) {
    return schemeIs(url, false) && opener_(url);
}

bool UIUtility::launchWithSystemBrowserAllowHttp(const platform::foundation::Url &url) {
    return schemeIs(url, true) && opener_(url);
}

bool UIUtility::launchNonHttpWithSystemBrowser(const platform::foundation::Url &url) {
    return opener_(url);
}

bool UIUtility::openWithDesktop(const platform::foundation::Url &url) {
    const std::string &text = url.absoluteString();
    const auto &written = url.components().scheme();
    // Without a scheme GIO takes the text for a file name.
    if (!written || written->empty() || !text.starts_with(*written)) {
        return false;
    }
    const std::string scheme = platform::foundation::lowercased(*written);
    // Handlers are registered under the lower-case scheme ("x-scheme-handler/https").
    const std::string uri = scheme + text.substr(written->size());
    auto logger = platform::logging::getLogger();
    // Asked first: without a handler GIO goes on to guess the content type of the address, which may mean
    // fetching it.
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (handler == nullptr) {
        logger.warning("No application is set to open " + scheme + " links");
        return false;
    }
    g_object_unref(handler);
    // Started and not waited for: GLib reaps it.
    GError *error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string reason = error != nullptr && error->message != nullptr ? error->message : "no reason given";
        g_clear_error(&error);
        logger.warning("The application for " + scheme + " links could not be started: " + reason);
        return false;
    }
    return true;
}

} // namespace app
