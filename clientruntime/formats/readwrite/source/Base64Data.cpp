/*
 * Converts between raw bytes and Base64 text through the foundation codec.
 */
#include "clientruntime/Base64Data.h"

#include "platform/foundation/Base64.h"

namespace clientruntime {

std::string base64Text(const Data &bytes) {
    return platform::foundation::base64Encoded(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// Text that the codec refuses gives nullopt, which is distinct from present but empty data.
std::optional<Data> dataOfBase64(std::string_view text) {
    const std::optional<std::string> bytes = platform::foundation::base64Decoded(text);
    if (!bytes) {
        return std::nullopt;
    }
    return Data(bytes->begin(), bytes->end());
}

} // namespace clientruntime
