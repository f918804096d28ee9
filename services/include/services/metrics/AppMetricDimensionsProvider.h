#pragma once

#include "services/IQuorvelClientIdProvider.h"
#include "services/metrics/ICommonDimensionProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace services {

// The common dimensions of every metric: "CID", "ClientType", "OsVersion", "ClientVersion" and, once the
// signed-in user's account is known, "TazuAccountId". The user context and the bundle live above this
// layer, so the application hands in functions that read them; both are asked at every call.
class AppMetricDimensionsProvider : public ICommonDimensionProvider {
public:
    AppMetricDimensionsProvider(
        std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider,
        std::function<std::optional<std::string>()> tazuAccountId,
        std::function<std::string()> appBundleVersion,
        std::function<std::string()> osVersion = operatingSystemVersionString);

    [[nodiscard]] std::vector<MetrivoClientTypes::Dimension> provide() override;

    // The system's name and version as one line ("Debian GNU/Linux 12 (bookworm), kernel 6.1.0-13-amd64").
    [[nodiscard]] static std::string operatingSystemVersionString();

private:
    std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider_;
    std::function<std::optional<std::string>()> tazuAccountId_;
    std::function<std::string()> appBundleVersion_;
    std::function<std::string()> osVersion_;
};

} // namespace services
