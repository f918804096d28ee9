#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/eventstream/Message.h"

#include <optional>

namespace clientruntime::eventstream {

// Decodes received bytes into messages; held by std::shared_ptr. Each operation may throw.
class MessageDecoder {
public:
    virtual ~MessageDecoder() = default;
    virtual void feed(const Data &data) = 0;
    // No more bytes will come.
    virtual void endOfStream() = 0;
    // The oldest complete message not yet taken, or none.
    virtual std::optional<Message> message() = 0;
    // The payload of a message taken from message() that its taker is done with: storage the decoder may fill with a
    // later payload instead of new memory. Ignored unless the decoder reuses storage.
    virtual void reusePayload(Data payload) { (void)payload; }
};

} // namespace clientruntime::eventstream
