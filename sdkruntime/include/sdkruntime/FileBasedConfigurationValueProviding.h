#pragma once

#include "sdkruntime/FileBasedConfigurationKey.h"

#include <optional>
#include <string>

namespace sdkruntime {

// Answers for the sub-properties of one property. Any thread.
class FileBasedConfigurationValueProviding {
public:
    virtual ~FileBasedConfigurationValueProviding() = default;

    // The sub-property's text; absent when there is none.
    [[nodiscard]] virtual std::optional<std::string> value(const FileBasedConfigurationKey &key) const = 0;
};

} // namespace sdkruntime
