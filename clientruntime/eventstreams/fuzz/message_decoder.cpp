// Event-stream bytes from outside through DefaultMessageDecoder, fed in two pieces cut where the first byte says,
// each message classified by Message::type(); a failed decoder must fail every later call, and the end of the
// stream must be refused while an unfinished message is left.
#include "clientruntime/eventstream/DefaultMessageDecoder.h"
#include "clientruntime/eventstream/EventStreamError.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"

#include <cstddef>
#include <cstdint>

using clientruntime::Data;
using clientruntime::eventstream::DefaultMessageDecoder;
using clientruntime::eventstream::EventStreamError;
using clientruntime::eventstream::Message;

namespace {

void drain(DefaultMessageDecoder &decoder) {
    while (std::optional<Message> message = decoder.message()) {
        try {
            (void)message->type();
        } catch (const EventStreamError &) {
        }
        (void)message->debugDescription();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool kUp = [] {
        runtimekit::CommonRuntimeKit::initialize();
        return true;
    }();
    (void)kUp;
    if (size == 0) {
        return 0;
    }
    const Data bytes(data + 1, data + size);
    const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    DefaultMessageDecoder decoder;
    bool failed = false;
    try {
        decoder.feed(Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        drain(decoder);
        decoder.feed(Data(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end()));
        drain(decoder);
        decoder.endOfStream();
    } catch (const runtimekit::CommonRunTimeError &) {
        failed = true;
    } catch (const EventStreamError &) {
        failed = true;
    }
    if (failed) {
        // A decoding failure is final; a cut stream may still take more bytes.
        try {
            decoder.feed({});
            decoder.endOfStream();
            __builtin_trap();
        } catch (const runtimekit::CommonRunTimeError &) {
        } catch (const EventStreamError &) {
        }
    }
    return 0;
}
