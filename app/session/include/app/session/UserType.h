#pragma once

#include <optional>
#include <string_view>

namespace app {

// The kind of account a switch-user logon is for.
enum class UserType { Administrator, Test, Template, Directory };

[[nodiscard]] constexpr std::string_view rawValue(UserType type) {
    switch (type) {
        case UserType::Administrator:
            return "Administrator";
        case UserType::Test:
            return "TestUser";
        case UserType::Template:
            return "TemplateUser";
        case UserType::Directory:
            return "DirectoryUser";
    }
    return {};
}

// The case's own name ("Administrator", "Test", "Template", "Directory"), as log lines show it.
[[nodiscard]] constexpr std::string_view caseName(UserType type) {
    switch (type) {
        case UserType::Administrator:
            return "Administrator";
        case UserType::Test:
            return "Test";
        case UserType::Template:
            return "Template";
        case UserType::Directory:
            return "Directory";
    }
    return {};
}

[[nodiscard]] constexpr std::optional<UserType> userTypeFromRawValue(std::string_view text) {
    for (UserType type : {UserType::Administrator, UserType::Test, UserType::Template, UserType::Directory}) {
        if (rawValue(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace app
