#include "app/UIUtility.h"

#include "app/K.h"
#include "app/LocalizationUtility.h"

#include "platform/foundation/Text.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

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
    // The URL is one argument of xdg-open; no shell ever sees it. A leading "-" cannot occur in a
    // parsed URL's text with a scheme, but refuse it anyway so it is never read as an option.
    const std::string &text = url.absoluteString();
    if (text.empty() || text.front() == '-') {
        return false;
    }
    std::string program = "xdg-open";
    char *argv[] = {program.data(), const_cast<char *>(text.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // Some desktops run the browser in the foreground of xdg-open: never wait for it on the caller's
    // thread; a detached reaper collects it so no zombie is left.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace app
