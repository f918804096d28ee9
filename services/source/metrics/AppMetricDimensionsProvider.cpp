/*
 * Builds the list of dimensions that describe this client: its id, type, OS version, app version
 * and, when there is one, the account. Apart from the fixed type, the values come from the id
 * provider and callbacks given at construction, which are asked again on each call to provide(). A
 * separate method makes a readable OS version from /etc/os-release and uname.
 */
#include "services/metrics/AppMetricDimensionsProvider.h"

#include "services/MetricDimensions.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/StringExtensions.h"

#include <sstream>

#include <sys/utsname.h>

namespace services {

namespace {

// PRETTY_NAME of /etc/os-release without its quotes, or nothing.
std::optional<std::string> prettyName() {
    // The read result is ignored: with no text the loop below finds nothing and the caller gets no
    // name.
    std::string text;
    (void)platform::foundation::readFile("/etc/os-release", text);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("PRETTY_NAME=")) {
            std::string value = line.substr(12);
            // The size check keeps a lone quote from matching itself, where size() - 2 would wrap
            // around.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            if (!value.empty()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

} // namespace

AppMetricDimensionsProvider::AppMetricDimensionsProvider(
    std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider,
    std::function<std::optional<std::string>()> tazuAccountId,
    std::function<std::string()> appBundleVersion,
    std::function<std::string()> osVersion)
    : quorvelClientIdProvider_(std::move(quorvelClientIdProvider)), tazuAccountId_(std::move(tazuAccountId)),
      appBundleVersion_(std::move(appBundleVersion)), osVersion_(std::move(osVersion)) {}

std::string AppMetricDimensionsProvider::operatingSystemVersionString() {
    struct utsname names {};
    const bool haveNames = ::uname(&names) == 0;
    const std::string kernel = haveNames ? std::string(names.release) : std::string();
    // Gives, for instance, "Example Linux 1, kernel 6.1.0"; without a pretty name it is "Linux
    // 6.1.0", and just "Linux" when uname fails too.
    if (auto name = prettyName()) {
        return kernel.empty() ? *name : *name + ", kernel " + kernel;
    }
    return haveNames ? std::string(names.sysname) + " " + kernel : std::string("Linux");
}

std::vector<MetrivoClientTypes::Dimension> AppMetricDimensionsProvider::provide() {
    using MetrivoClientTypes::Dimension;
    std::vector<Dimension> out = {
        Dimension{std::string(MetricDimensions::ClientIdDimensionName), quorvelClientIdProvider_->getClientId()},
        Dimension{std::string(MetricDimensions::ClientTypeDimensionName), std::string(MetricDimensions::macOS)},
        Dimension{std::string(MetricDimensions::OsVersionDimensionName), osVersion_()},
        Dimension{std::string(MetricDimensions::ClientVersionDimensionName), "Version " + appBundleVersion_()},
    };
    // The dimension is left out, not sent empty, when the account is missing or blank.
    if (auto account = tazuAccountId_(); !platform::foundation::isNullOrWhitespace(account)) {
        out.push_back(Dimension{std::string(MetricDimensions::TazuAccountId), *account});
    }
    return out;
}

} // namespace services
