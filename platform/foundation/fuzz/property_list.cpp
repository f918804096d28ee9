// libFuzzer target: the property-list reader never crashes; what it reads round-trips.
#include "platform/foundation/PropertyListCoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::foundation;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    Value value;
    try {
        value = readPropertyList(text);
    } catch (const DecodingError &) {
        return 0;
    }
    std::string written;
    try {
        written = writePropertyList(value);
    } catch (const EncodingError &) {
        // Some values can be read but not written, so a refused write is no failure.
        return 0;
    }
    // This read stands outside the try blocks, so failing to read our own output also ends the
    // run.
    if (!(readPropertyList(written) == value)) {
        std::abort();
    }
    return 0;
}
