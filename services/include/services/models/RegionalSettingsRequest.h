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

    void encode(platform::foundation::KeyedEncoder &out) const { out.encode("regionalSettings", regionalSettings); }
    void decode(const platform::foundation::KeyedDecoder &in) { in.decode("regionalSettings", regionalSettings); }

    std::vector<RegionalSettingModel> regionalSettings;
};

} // namespace services
