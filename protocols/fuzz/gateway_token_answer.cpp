// libFuzzer target: the Zentro gateway's answer to "/api/refreshToken". Beyond the sanitizers' findings, the run
// stops when an answer escapes as anything but the refresher's parse error, or yields an empty token.
#include "protocols/MivoProtocolGatewayTokenRefresher.h"
#include "protocols/ProtocolGatewayTokenError.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string body(reinterpret_cast<const char *>(data), size);
    try {
        if (protocols::MivoProtocolGatewayTokenRefresher::parseResponse(body).empty()) {
            __builtin_trap();
        }
    } catch (const protocols::ProtocolGatewayTokenError &) {
    }
    return 0;
}
