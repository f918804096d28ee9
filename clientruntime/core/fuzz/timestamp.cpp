// libFuzzer target: each format reads any text without failing, and what it reads it writes as a text that reads
// back as the very same instant.
#include "clientruntime/TimestampFormatter.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using clientruntime::TimestampFormatter;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (clientruntime::TimestampFormat format : clientruntime::allTimestampFormats) {
        const TimestampFormatter formatter(format);
        const auto instant = formatter.date(text);
        if (!instant) {
            continue;
        }
        const std::string written = formatter.string(*instant);
        const auto again = formatter.date(written);
        if (!again || *again != *instant) {
            __builtin_trap();
        }
    }
    return 0;
}
