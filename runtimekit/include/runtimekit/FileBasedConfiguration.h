#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct tazu_profile;
struct tazu_profile_collection;
struct tazu_profile_property;

namespace runtimekit {

// The shared config and credentials files, read once when made and merged into one collection (a property in
// both files takes the credentials file's value). Immutable: lookups may run on any thread at once. Sections and
// properties are views that keep the configuration alive; every text they give is a copy.
class FileBasedConfiguration : public std::enable_shared_from_this<FileBasedConfiguration> {
    struct Passkey {};

public:
    enum class SectionType { profile = 0, ssoSession = 1, services = 2 };
    enum class SourceType { config, credentials };

    class Property {
    public:
        [[nodiscard]] std::string value() const;
        // Absent when there is none, or when its value is not UTF-8.
        [[nodiscard]] std::optional<std::string> getSubProperty(std::string_view name) const;
        [[nodiscard]] std::size_t subPropertyCount() const;

    private:
        friend class FileBasedConfiguration;
        Property(const tazu_profile_property *rawValue, std::shared_ptr<const FileBasedConfiguration> configuration)
            : rawValue_(rawValue), fileBasedConfiguration_(std::move(configuration)) {}
        const tazu_profile_property *rawValue_;
        std::shared_ptr<const FileBasedConfiguration> fileBasedConfiguration_;
    };

    class Section {
    public:
        [[nodiscard]] std::string name() const;
        [[nodiscard]] std::optional<Property> getProperty(std::string_view name) const;
        [[nodiscard]] std::size_t propertyCount() const;

    private:
        friend class FileBasedConfiguration;
        Section(const tazu_profile *rawValue, std::shared_ptr<const FileBasedConfiguration> configuration)
            : rawValue_(rawValue), fileBasedConfiguration_(std::move(configuration)) {}
        const tazu_profile *rawValue_;
        std::shared_ptr<const FileBasedConfiguration> fileBasedConfiguration_;
    };

    // Either path absent: the C runtime's default ($TAZU_CONFIG_FILE / $TAZU_SHARED_CREDENTIALS_FILE, else
    // "~/.tazu/config" / "~/.tazu/credentials"); a leading "~" segment is the home folder. A file that is missing or
    // does not parse counts as empty. Throws CommonRunTimeError when a path cannot be resolved (an explicit empty
    // path, no home folder), when the merge fails, and when the parser refuses a file (larger than its ceiling, or a
    // line with a control character or an overlong value), the message naming the file and the line.
    [[nodiscard]] static std::shared_ptr<FileBasedConfiguration> make(
        const std::optional<std::string> &configFilePath = std::nullopt,
        const std::optional<std::string> &credentialsFilePath = std::nullopt);

    FileBasedConfiguration(Passkey, tazu_profile_collection *rawValue) : rawValue_(rawValue) {}
    ~FileBasedConfiguration();
    FileBasedConfiguration(const FileBasedConfiguration &) = delete;
    FileBasedConfiguration &operator=(const FileBasedConfiguration &) = delete;

    // The section of that type and exact name, or absent.
    [[nodiscard]] std::optional<Section> getSection(std::string_view name, SectionType sectionType) const;

    [[nodiscard]] tazu_profile_collection *rawValue() const { return rawValue_; }

    // $TAZU_PROFILE when it is set (even empty), else "default".
    [[nodiscard]] static std::string defaultProfileName();

    // The path the C runtime reads for |sourceType|, with |overridePath| taking the place of the environment and
    // the default.
    [[nodiscard]] static std::string
    resolveConfigPath(SourceType sourceType, const std::optional<std::string> &overridePath = std::nullopt);

private:
    tazu_profile_collection *rawValue_;
};

} // namespace runtimekit
