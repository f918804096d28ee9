// Event-stream bytes from outside: fed in two pieces cut at a point the input's first byte chooses, then once more
// after a failure, which must fail again with the same code.
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EventStreamMessageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    std::size_t seen = 0;
    runtimekit::EventStreamMessageDecoder decoder(
        [&](std::vector<std::uint8_t> payload, bool) { seen += payload.size(); },
        [&](std::uint32_t, std::uint32_t) { ++seen; },
        [&](runtimekit::EventStreamHeader) { ++seen; },
        [&] { ++seen; },
        [&](std::int32_t, std::string) { ++seen; });
    try {
        decoder.decode(bytes.first(cut));
        decoder.decode(bytes.subspan(cut));
    } catch (const runtimekit::CommonRunTimeError &failure) {
        try {
            decoder.decode(bytes);
            __builtin_trap();
        } catch (const runtimekit::CommonRunTimeError &again) {
            if (again.crtError().code != failure.crtError().code) {
                __builtin_trap();
            }
        }
    }
    (void)seen;
    return 0;
}
