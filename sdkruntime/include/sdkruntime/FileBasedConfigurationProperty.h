#pragma once

#include "sdkruntime/FileBasedConfigurationValueProviding.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace sdkruntime {

// One property of a section: a plain text value, or a subsection of sub-properties (whose own value is then not
// offered). A value; the subsection keeps its configuration alive.
class FileBasedConfigurationProperty {
public:
    using Subsection = std::shared_ptr<const FileBasedConfigurationValueProviding>;

    [[nodiscard]] static FileBasedConfigurationProperty string(std::string value) {
        return FileBasedConfigurationProperty(std::move(value));
    }
    // |subsection| is not null.
    [[nodiscard]] static FileBasedConfigurationProperty subsection(Subsection subsection) {
        return FileBasedConfigurationProperty(std::move(subsection));
    }

    // The text of a plain value; null for a subsection.
    [[nodiscard]] const std::string *ifString() const { return std::get_if<std::string>(&value_); }
    // The sub-properties; null for a plain value.
    [[nodiscard]] const Subsection *ifSubsection() const { return std::get_if<Subsection>(&value_); }

private:
    explicit FileBasedConfigurationProperty(std::variant<std::string, Subsection> value) : value_(std::move(value)) {}
    std::variant<std::string, Subsection> value_;
};

} // namespace sdkruntime
