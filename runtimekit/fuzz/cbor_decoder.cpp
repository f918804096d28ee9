// CBOR bytes from outside: every item until the input ends or the decoder fails.
#include "runtimekit/CBORDecoder.h"
#include "runtimekit/CommonRunTimeError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    runtimekit::CBORDecoder decoder(std::vector<std::uint8_t>(data, data + size));
    try {
        while (decoder.hasNext()) {
            (void)decoder.popNext();
        }
    } catch (const runtimekit::CommonRunTimeError &) {
    }
    return 0;
}
