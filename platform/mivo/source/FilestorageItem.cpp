/*
 * Builds a storage item from its given values and derives its name from the path.
 */
#include "platform/mivo/FilestorageItem.h"

namespace platform::mivo {

FilestorageItem::FilestorageItem(
    std::int64_t itemType,
    std::string path,
    std::optional<std::string> mimeType,
    std::optional<std::chrono::system_clock::time_point> timestamp,
    std::uint64_t size)
    : itemType(itemType), path(std::move(path)), mimeType(std::move(mimeType)), timestamp(timestamp), size(size) {
    // Reads this->path because the parameter has been moved from; "a/b.txt" gives "b.txt".
    const auto slash = this->path.find_last_of('/');
    name = slash == std::string::npos ? this->path : this->path.substr(slash + 1);
}

} // namespace platform::mivo
