#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::mivo {

// One item of the session's file storage as the server lists it: its kind (kFile, kFolder, or another the server
// named, passed on unchanged), its name, its path in the storage ("/" separated, relative to the root), its MIME type
// and the time it changed where the server gave them, and its size in bytes.
struct FilestorageItem {
    static constexpr std::int64_t kFolder = 0;
    static constexpr std::int64_t kFile = 1;

    FilestorageItem() = default;
    // The item a caller hands back: kind, path, MIME type, time stamp and size; the name is the path's last piece.
    FilestorageItem(
        std::int64_t itemType,
        std::string path,
        std::optional<std::string> mimeType,
        std::optional<std::chrono::system_clock::time_point> timestamp,
        std::uint64_t size);

    std::int64_t itemType = kFile;
    std::string name;
    std::string path;
    std::optional<std::string> mimeType;
    std::optional<std::chrono::system_clock::time_point> timestamp;
    std::uint64_t size = 0;

    [[nodiscard]] bool isFolder() const { return itemType == kFolder; }
};

} // namespace platform::mivo
