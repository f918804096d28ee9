// libFuzzer target: any input either fails with DecodingError or reads back the same after a write.
#include "platform/foundation/JsonCoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::foundation;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    Value value;
    try {
        value = readJson(text);
    } catch (const DecodingError &) {
        return 0;
    }
    std::string written = writeJson(value);
    if (!(readJson(written) == value)) {
        std::abort();
    }
    return 0;
}
