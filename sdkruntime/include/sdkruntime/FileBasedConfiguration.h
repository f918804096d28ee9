#pragma once

#include "sdkruntime/FileBasedConfigurationPropertyProviding.h"
#include "sdkruntime/FileBasedConfigurationSectionProviding.h"
#include "sdkruntime/FileBasedConfigurationValueProviding.h"

#include "runtimekit/FileBasedConfiguration.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sdkruntime {

// The SDK's typed view of the merged shared config and credentials files (the facade's runtimekit
// FileBasedConfiguration beneath it). A snapshot: read-only once made, shared between tasks; sections and
// properties keep it alive.
class FileBasedConfiguration final : public FileBasedConfigurationSectionProviding {
public:
    // A property of a section; answers for its sub-properties.
    class Property final : public FileBasedConfigurationValueProviding {
    public:
        explicit Property(runtimekit::FileBasedConfiguration::Property crtProperty)
            : crtProperty_(std::move(crtProperty)) {}
        [[nodiscard]] std::optional<std::string> value(const FileBasedConfigurationKey &key) const override;
        [[nodiscard]] const runtimekit::FileBasedConfiguration::Property &crtProperty() const { return crtProperty_; }

    private:
        runtimekit::FileBasedConfiguration::Property crtProperty_;
    };

    // One section of the files.
    class Section final : public FileBasedConfigurationPropertyProviding {
    public:
        explicit Section(runtimekit::FileBasedConfiguration::Section crtSection) : crtSection_(std::move(crtSection)) {}
        // A plain value when the property has no sub-properties (an empty value included), else a subsection.
        [[nodiscard]] std::optional<FileBasedConfigurationProperty>
        property(const FileBasedConfigurationKey &key) const override;
        [[nodiscard]] const runtimekit::FileBasedConfiguration::Section &crtSection() const { return crtSection_; }

    private:
        runtimekit::FileBasedConfiguration::Section crtSection_;
    };

    // Reads and merges both files afresh: an absent path is worked out from "TAZU_CONFIG_FILE" /
    // "TAZU_SHARED_CREDENTIALS_FILE", else "~/.tazu/config" / "~/.tazu/credentials". A missing or unreadable file
    // contributes nothing. Throws the facade's CommonRunTimeError when a path cannot be worked out (no home folder)
    // or the merge fails.
    [[nodiscard]] static std::shared_ptr<FileBasedConfiguration>
    make(const std::optional<std::string> &configFilePath, const std::optional<std::string> &credentialsFilePath);

    // The same, run in a task of its own on the shared thread pool; its failure is rethrown to the caller.
    [[nodiscard]] static platform::async::Task<std::shared_ptr<FileBasedConfiguration>>
    makeAsync(std::optional<std::string> configFilePath, std::optional<std::string> credentialsFilePath);

    explicit FileBasedConfiguration(std::shared_ptr<runtimekit::FileBasedConfiguration> crtConfiguration)
        : crtConfiguration_(std::move(crtConfiguration)) {}

    using FileBasedConfigurationSectionProviding::section;
    [[nodiscard]] std::shared_ptr<const FileBasedConfigurationPropertyProviding>
    section(std::string_view name, FileBasedConfigurationSectionType type) const override;

    // The facade's object, which the credential resolvers hand to the common runtime.
    [[nodiscard]] const std::shared_ptr<runtimekit::FileBasedConfiguration> &crtConfiguration() const {
        return crtConfiguration_;
    }

private:
    std::shared_ptr<runtimekit::FileBasedConfiguration> crtConfiguration_;
};

} // namespace sdkruntime
