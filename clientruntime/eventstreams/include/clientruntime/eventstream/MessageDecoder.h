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
};

} // namespace clientruntime::eventstream
