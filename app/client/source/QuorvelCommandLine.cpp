/*
 * Picks the client's own options and launch URLs out of an argument vector. The instance queries
 * fetch the vector through processArguments(), which returns the one stored by
 * setProcessArguments() and otherwise parses the process's own command line; the static overloads
 * work on the vector they are given. The stored vector is shared state behind a mutex, so it has
 * to be set before the first query that should see it.
 */
#include "app/client/QuorvelCommandLine.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/StringExtensions.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace app {

namespace {

std::mutex gArgumentsMutex;
std::optional<std::vector<std::string>> gArguments;

constexpr std::string_view kEnvironmentOption = "--env";
constexpr std::string_view kLogOption = "-log";
// The scheme the desktop entry registers the client for.
constexpr std::string_view kLaunchUrlScheme = "quorvel";

std::vector<std::string> ownCommandLine() {
    std::string all;
    (void)platform::foundation::readFile("/proc/self/cmdline", all);
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    // Each argument ends in a NUL byte, so "a\0\0b\0" gives "a", "" and "b": an empty argument
    // keeps its place, and a last one without its NUL is still taken.
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace

std::shared_ptr<QuorvelCommandLine> QuorvelCommandLine::shared() {
    static const auto commandLine = std::make_shared<QuorvelCommandLine>();
    return commandLine;
}

bool QuorvelCommandLine::isBetaEnvironment() const {
    return isBetaEnvironment(processArguments());
}

std::optional<platform::logging::Level> QuorvelCommandLine::logLevel() const {
    return logLevel(processArguments());
}

bool QuorvelCommandLine::isBetaEnvironment(const std::vector<std::string> &arguments) {
    // The bound i + 1 < size() keeps an empty vector from wrapping below zero and passes over an
    // option in last place, which has no value to compare.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == kEnvironmentOption && arguments[i + 1] == "Beta") {
            return true;
        }
    }
    return false;
}

std::optional<platform::logging::Level> QuorvelCommandLine::logLevel(const std::vector<std::string> &arguments) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != kLogOption) {
            continue;
        }
        // An unknown word does not end the scan: a later valid pair still counts.
        if (auto level = platform::logging::levelFromName(arguments[i + 1])) {
            return level;
        }
    }
    return std::nullopt;
}

// An option and the word after it are skipped as a pair: {"quorvel-client", "-log", "debug",
// "quorvel:x"} gives {"quorvel:x"}. Other words pass unchecked, unknown options included, so the
// caller has to sort out what is no URL.
std::vector<std::string> QuorvelCommandLine::launchUrls(const std::vector<std::string> &arguments) {
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == kEnvironmentOption || arguments[i] == kLogOption) {
            ++i;
            continue;
        }
        urls.push_back(arguments[i]);
    }
    return urls;
}

// Puts the whole https URL, scheme included, as base64 behind "quorvel:"; the scheme matches in
// either letter case. A bare "https:" is not longer than the prefix and comes back unchanged.
std::string QuorvelCommandLine::launchUrlForm(const std::string &url) {
    constexpr std::string_view https = "https:";
    const bool isHttps =
        url.size() > https.size() && std::equal(https.begin(), https.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    return isHttps ? std::string(kLaunchUrlScheme) + ":" + platform::foundation::toBase64(url) : url;
}

std::vector<std::string> QuorvelCommandLine::processArguments() {
    {
        std::lock_guard lock(gArgumentsMutex);
        if (gArguments) {
            return *gArguments;
        }
    }
    return ownCommandLine();
}

void QuorvelCommandLine::setProcessArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(gArgumentsMutex);
    gArguments = std::move(arguments);
}

} // namespace app
