#pragma once

#include "clientruntime/eventstream/Message.h"

#include "platform/async/Task.h"

namespace clientruntime::eventstream {

// Signs the messages of an outgoing event stream, each chained to the one before; held by std::shared_ptr.
class MessageSigner {
public:
    virtual ~MessageSigner() = default;
    virtual platform::async::Task<Message> sign(Message message) = 0;
    // The signed message without payload that closes the stream.
    virtual platform::async::Task<Message> signEmpty() = 0;
};

} // namespace clientruntime::eventstream
