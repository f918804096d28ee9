#pragma once

#include <optional>

namespace protocols {

// The library's item type 1 is a file, 0 a folder.
enum class ProtocolStorageItemType { File = 1, Directory = 0 };

[[nodiscard]] constexpr int rawValue(ProtocolStorageItemType type) {
    return static_cast<int>(type);
}

// Only 1 and 0; anything else gives nothing.
[[nodiscard]] constexpr std::optional<ProtocolStorageItemType> protocolStorageItemTypeFromRawValue(int raw) {
    if (raw == 1) {
        return ProtocolStorageItemType::File;
    }
    if (raw == 0) {
        return ProtocolStorageItemType::Directory;
    }
    return std::nullopt;
}

} // namespace protocols
