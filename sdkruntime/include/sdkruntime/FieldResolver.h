#pragma once

#include "sdkruntime/Environment.h"
#include "sdkruntime/FileBasedConfigurationSectionProviding.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sdkruntime {

// Where one setting may come from, in precedence order: the value given in code, the environment variable, then
// the key in the selected profile of the shared files. The caller applies the built-in default to an absent
// answer. A converter that rejects a text (answers nothing) makes resolution go on with the next source. Made for
// one resolution; `value()` reads the environment and the configuration of the moment, on any thread.
template <typename T> struct FieldResolver {
    std::optional<T> configValue;
    std::optional<std::string> envVarName;
    std::optional<std::string> configFieldName;
    std::shared_ptr<const FileBasedConfigurationSectionProviding> fileBasedConfig;
    std::optional<std::string> profileName;
    std::function<std::optional<T>(const std::string &)> converter;

    [[nodiscard]] std::optional<T> value() const {
        if (configValue) {
            return configValue;
        }
        const auto environment = ProcessEnvironment::snapshot();
        if (envVarName && !environment.empty()) {
            auto found = environment.find(*envVarName);
            if (found != environment.end()) {
                if (std::optional<T> converted = converter(found->second)) {
                    return converted;
                }
            }
        }
        if (!configFieldName || fileBasedConfig == nullptr) {
            return std::nullopt;
        }
        std::string profile = "default";
        if (profileName) {
            profile = *profileName;
        } else if (auto selected = environment.find("TAZU_PROFILE"); selected != environment.end()) {
            profile = selected->second;
        }
        std::shared_ptr<const FileBasedConfigurationPropertyProviding> section = fileBasedConfig->section(profile);
        if (section == nullptr) {
            return std::nullopt;
        }
        std::optional<std::string> text = section->string(*configFieldName);
        if (!text) {
            return std::nullopt;
        }
        return converter(*text);
    }
};

} // namespace sdkruntime
