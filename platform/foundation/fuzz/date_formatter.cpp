// libFuzzer target: reading a date never fails but by giving none, and a date read is written and read back as the
// same instant.
#include "platform/foundation/DateFormatter.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using platform::foundation::DateFormatter;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (auto precision : {DateFormatter::Precision::seconds, DateFormatter::Precision::milliseconds}) {
        for (const DateFormatter *formatter :
             {&DateFormatter::iso8601(precision), &DateFormatter::httpDate(precision)}) {
            auto date = formatter->date(text);
            if (date && formatter->date(formatter->string(*date)) != date) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
