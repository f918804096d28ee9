#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::mivo {

// A file being received into |folder|: written under a hidden temporary name, and only on commit() given its final
// name, which never replaces an existing file ("name (1).ext" and so on instead). Removed unless committed.
class PartialFile {
public:
    // Throws std::filesystem::filesystem_error when the folder or the file cannot be made.
    PartialFile(std::filesystem::path folder, std::string finalName);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    [[nodiscard]] bool write(std::span<const std::byte> bytes);
    [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
    // The path written, or none (the error in |error|).
    [[nodiscard]] std::optional<std::filesystem::path> commit(std::string &error);

    // "name (n).ext" of "name.ext" (the extension is what follows the last dot that is not the first character).
    [[nodiscard]] static std::string numbered(std::string_view name, unsigned n);

private:
    std::filesystem::path folder_;
    std::string finalName_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace platform::mivo
