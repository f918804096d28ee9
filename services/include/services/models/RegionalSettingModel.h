#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One regional setting (name and value).
struct RegionalSettingModel : common::Clonable<RegionalSettingModel> {
    std::optional<std::string> regionalSettingName;
    std::optional<std::string> regionalSettingValue;

    RegionalSettingModel() = default;
    RegionalSettingModel(std::string regionalSettingName, std::string regionalSettingValue)
        : regionalSettingName(std::move(regionalSettingName)), regionalSettingValue(std::move(regionalSettingValue)) {}

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("regionalSettingName", regionalSettingName);
        out.encode("regionalSettingValue", regionalSettingValue);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("regionalSettingName", regionalSettingName);
        in.decode("regionalSettingValue", regionalSettingValue);
    }

    // The JSON of a copy; "<RegionalSettingModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const RegionalSettingModel &, const RegionalSettingModel &) = default;
};

} // namespace services
