#pragma once

#include "sdkruntime/FileBasedConfigurationPropertyProviding.h"
#include "sdkruntime/FileBasedConfigurationSectionType.h"

#include <memory>
#include <string_view>

namespace sdkruntime {

// Answers for the sections of the shared files. Any thread.
class FileBasedConfigurationSectionProviding {
public:
    virtual ~FileBasedConfigurationSectionProviding() = default;

    // The section of that type and exact name; null when there is none.
    [[nodiscard]] virtual std::shared_ptr<const FileBasedConfigurationPropertyProviding>
    section(std::string_view name, FileBasedConfigurationSectionType type) const = 0;

    // The profile of that name (never an "sso-session" or "services" section of the same name).
    [[nodiscard]] std::shared_ptr<const FileBasedConfigurationPropertyProviding> section(std::string_view name) const {
        return section(name, FileBasedConfigurationSectionType::profile);
    }
};

} // namespace sdkruntime
