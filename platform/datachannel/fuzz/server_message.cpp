// libFuzzer target: any bytes either fail with MessageCodingError or read as a server message that summarises
// without any other error and is written and read back the same.
#include "platform/datachannel/MessageCoding.h"
#include "platform/datachannel/MessageCodingError.h"
#include "platform/datachannel/ServerMessageSummary.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::datachannel;
    ServerMessage message;
    try {
        message = decodeServerMessage({data, size});
    } catch (const MessageCodingError &) {
        return 0;
    }
    try {
        (void)summarize(message);
    } catch (const MessageCodingError &) {
    }
    if (decodeServerMessage(encodeServerMessage(message)) != message) {
        __builtin_trap();
    }
    return 0;
}
