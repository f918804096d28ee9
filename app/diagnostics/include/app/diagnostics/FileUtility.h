/*
 * Declares the upload file operations as thin calls into std::filesystem; the class has no data
 * members, so calls share nothing but the disk itself.
 */
#pragma once

#include "app/diagnostics/IFileUtility.h"

namespace app {

// Over the file system itself. Any thread.
class FileUtility final : public IFileUtility {
public:
    [[nodiscard]] std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path &at) override;
    void createDirectory(const std::filesystem::path &at, bool withIntermediateDirectories) override;
    void moveItem(const std::filesystem::path &at, const std::filesystem::path &to) override;
    void removeItem(const std::filesystem::path &at) override;
};

} // namespace app
