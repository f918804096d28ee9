/*
 * Carries a path, MIME type, kind, modification time and size from the constructor to read-only
 * accessors; there are no setters, so a different value means building or assigning a whole item.
 */
#pragma once

#include "protocols/ProtocolStorageItemType.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace protocols {

// One entry of a remote folder listing, as the storage reports it.
class ProtocolStorageItem {
public:
    using Date = std::chrono::system_clock::time_point;

    // Both strings are taken by value and moved in, so temporaries cost no text copy. Nothing is
    // checked: a Directory with a nonzero size is kept as given.
    ProtocolStorageItem(
        std::string path,
        std::string mimeType,
        ProtocolStorageItemType itemType,
        Date lastModifiedDate,
        std::uint64_t size)
        : path_(std::move(path)), mimeType_(std::move(mimeType)), itemType_(itemType),
          lastModifiedDate_(lastModifiedDate), size_(size) {}

    // The reference is valid only while this item lives.
    [[nodiscard]] const std::string &path() const { return path_; }
    [[nodiscard]] const std::string &mimeType() const { return mimeType_; }
    [[nodiscard]] ProtocolStorageItemType itemType() const { return itemType_; }
    [[nodiscard]] Date lastModifiedDate() const { return lastModifiedDate_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    std::string path_;
    std::string mimeType_;
    ProtocolStorageItemType itemType_;
    Date lastModifiedDate_;
    std::uint64_t size_;
};

} // namespace protocols
