#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One regional setting (name and value).
struct RegionalSettingModel : DescribedRecord<RegionalSettingModel> {
    std::optional<std::string> regionalSettingName;
    std::optional<std::string> regionalSettingValue;

    RegionalSettingModel() = default;
    RegionalSettingModel(std::string regionalSettingName, std::string regionalSettingValue)
        : regionalSettingName(std::move(regionalSettingName)), regionalSettingValue(std::move(regionalSettingValue)) {}

    template <class Fields> void fields(Fields &f) {
        f("regionalSettingName", regionalSettingName);
        f("regionalSettingValue", regionalSettingValue);
    }

    friend bool operator==(const RegionalSettingModel &, const RegionalSettingModel &) = default;
};

} // namespace services
