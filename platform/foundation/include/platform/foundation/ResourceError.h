#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <string>

namespace platform::foundation {

// A bundle resource that is not there, or that cannot be read.
class ResourceError : public Error {
public:
    enum class Kind { missing, unreadable };

    // |resource|: the file name asked for ("EULA.html"); |reason|: why an unreadable one could not be read.
    ResourceError(Kind kind, std::string resource, std::filesystem::path folder, std::string reason = {})
        : kind_(kind), resource_(std::move(resource)), folder_(std::move(folder)), reason_(std::move(reason)) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string &resource() const { return resource_; }
    [[nodiscard]] std::string description() const override {
        if (kind_ == Kind::missing) {
            return "The resource \"" + resource_ + "\" is not in " + folder_.string();
        }
        return "The resource \"" + resource_ + "\" in " + folder_.string() + " cannot be read: " + reason_;
    }

private:
    Kind kind_;
    std::string resource_;
    std::filesystem::path folder_;
    std::string reason_;
};

} // namespace platform::foundation
