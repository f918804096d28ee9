#pragma once

#include "services/models/RegionalSettingModel.h"

#include "platform/foundation/Coding.h"

#include <vector>

namespace services {

// The body that persists a session's regional settings: {"regionalSettings": [...]}, the key required.
class RegionalSettingsRequest {
public:
    RegionalSettingsRequest() = default;
    explicit RegionalSettingsRequest(std::vector<RegionalSettingModel> regionalSettings)
        : regionalSettings(std::move(regionalSettings)) {}

    [[nodiscard]] const std::vector<RegionalSettingModel> &getRegionalSettings() const { return regionalSettings; }

    template <class Fields> void fields(Fields &f) { f("regionalSettings", regionalSettings); }

    std::vector<RegionalSettingModel> regionalSettings;
};

} // namespace services
