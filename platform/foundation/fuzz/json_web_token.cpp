// libFuzzer target: token decoding fails only with JsonWebTokenError.
#include "platform/foundation/JsonWebToken.h"

#include <chrono>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::foundation;
    // Only the decoder's own error counts as a normal outcome; another exception type leaves the
    // function uncaught and ends the run as a crash.
    try {
        auto token = JsonWebToken::decode(std::string_view(reinterpret_cast<const char *>(data), size));
        (void)token.isExpired(std::chrono::system_clock::now());
        (void)token.stringClaim("sub");
    } catch (const JsonWebTokenError &) {
    }
    return 0;
}
