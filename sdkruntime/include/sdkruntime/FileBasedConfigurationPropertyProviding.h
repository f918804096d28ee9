#pragma once

#include "sdkruntime/FileBasedConfigurationKey.h"
#include "sdkruntime/FileBasedConfigurationProperty.h"
#include "sdkruntime/FileBasedConfigurationValueProviding.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// Answers for the properties of one section. Any thread.
class FileBasedConfigurationPropertyProviding {
public:
    virtual ~FileBasedConfigurationPropertyProviding() = default;

    // The property of that name; absent when there is none.
    [[nodiscard]] virtual std::optional<FileBasedConfigurationProperty>
    property(const FileBasedConfigurationKey &key) const = 0;

    // The text of a plain property; absent for one with sub-properties or none.
    [[nodiscard]] std::optional<std::string> string(const FileBasedConfigurationKey &key) const {
        std::optional<FileBasedConfigurationProperty> found = property(key);
        if (!found || found->ifString() == nullptr) {
            return std::nullopt;
        }
        return *found->ifString();
    }

    // The sub-properties of a property that has them; null for a plain property or none.
    [[nodiscard]] std::shared_ptr<const FileBasedConfigurationValueProviding>
    subproperties(const FileBasedConfigurationKey &key) const {
        std::optional<FileBasedConfigurationProperty> found = property(key);
        if (!found || found->ifSubsection() == nullptr) {
            return nullptr;
        }
        return *found->ifSubsection();
    }
};

} // namespace sdkruntime
