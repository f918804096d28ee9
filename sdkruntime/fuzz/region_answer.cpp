// The instance-metadata service's answer to the region's path, as the region provider hands it on: the body of a
// successful answer (the C client refuses one of 65536 bytes or more) turned into the region's text. The text must
// stop before the first NUL byte and be valid UTF-8, each maximal invalid subpart of the body replaced by one U+FFFD
// as ICU's converter replaces it.
#include "runtimekit/QARVClient.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLargestBody = 65535;

// |bytes| through UTF-16 and back with ICU, every ill-formed sequence as U+FFFD.
std::string throughIcu(std::string_view bytes) {
    std::vector<UChar> wide(bytes.size() + 1);
    int32_t wideLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(
        wide.data(),
        static_cast<int32_t>(wide.size()),
        &wideLength,
        bytes.data(),
        static_cast<int32_t>(bytes.size()),
        0xFFFD,
        nullptr,
        &status);
    if (U_FAILURE(status)) {
        __builtin_trap();
    }
    std::string narrow(static_cast<std::size_t>(wideLength) * 3 + 1, '\0');
    int32_t narrowLength = 0;
    u_strToUTF8(narrow.data(), static_cast<int32_t>(narrow.size()), &narrowLength, wide.data(), wideLength, &status);
    if (U_FAILURE(status)) {
        __builtin_trap();
    }
    narrow.resize(static_cast<std::size_t>(narrowLength));
    return narrow;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > kLargestBody) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    const std::string region = runtimekit::qarvResourceText(body);
    const std::string_view before = body.substr(0, body.find('\0'));
    if (region.find('\0') != std::string::npos || region != throughIcu(before)) {
        __builtin_trap();
    }
    return 0;
}
