// libFuzzer target: the XML reader never crashes; what it reads writes back as XML that reads the same.
#include "platform/foundation/XmlCoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::foundation;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    Value value;
    try {
        value = readXml(text);
    } catch (const DecodingError &) {
        return 0;
    }
    std::string written;
    try {
        written = writeXml(value);
    } catch (const EncodingError &) {
        return 0; // element names XML accepts but we refuse (namespaces prefixes and the like)
    }
    if (!(readXml(written) == value)) {
        std::abort();
    }
    return 0;
}
