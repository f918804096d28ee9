#pragma once

#include "app/interfaces/IQuorvelCommandLine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Reads the program's two options from the process arguments, anew at every access: "--env" "Beta" and
// "-log" followed by a level name. The arguments are scanned as adjacent pairs from the program path on, and
// compared exactly. Any thread.
class QuorvelCommandLine final : public IQuorvelCommandLine {
public:
    // The one command line of the process, which start-up and the container share.
    [[nodiscard]] static std::shared_ptr<QuorvelCommandLine> shared();

    [[nodiscard]] bool isBetaEnvironment() const override;
    [[nodiscard]] std::optional<platform::logging::Level> logLevel() const override;

    // The same over a given argument list (the program path first).
    [[nodiscard]] static bool isBetaEnvironment(const std::vector<std::string> &arguments);
    [[nodiscard]] static std::optional<platform::logging::Level> logLevel(const std::vector<std::string> &arguments);

    // The arguments that are neither an option nor an option's value, in order: the URLs the program was started
    // with.
    [[nodiscard]] static std::vector<std::string> launchUrls(const std::vector<std::string> &arguments);
    // A URL of the command line as the launch URL it stands for: a start URL given as it is ("https:", any letter
    // case) in the launch-URL form (the client's scheme and the Base64 of the start URL), so that it is routed as
    // every launch URL is (a portal's page, a SAML sign-in in the browser, or the error page with the reason); any
    // other text unchanged.
    [[nodiscard]] static std::string launchUrlForm(const std::string &url);

    // The process arguments: those the program entry handed over, else the process's own (/proc/self/cmdline).
    [[nodiscard]] static std::vector<std::string> processArguments();
    // The program entry's arguments (the end-to-end test runs the program inside its own process).
    static void setProcessArguments(std::vector<std::string> arguments);
};

} // namespace app
