#pragma once

#include <filesystem>
#include <vector>

namespace app {

// The file operations of the uploads, each failing with std::filesystem::filesystem_error.
class IFileUtility {
public:
    virtual ~IFileUtility() = default;
    [[nodiscard]] virtual std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path &at) = 0;
    virtual void createDirectory(const std::filesystem::path &at, bool withIntermediateDirectories) = 0;
    virtual void moveItem(const std::filesystem::path &at, const std::filesystem::path &to) = 0;
    // A folder goes with its contents.
    virtual void removeItem(const std::filesystem::path &at) = 0;
};

} // namespace app
