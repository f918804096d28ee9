#pragma once

#include "platform/remoting/TransportKind.h"
#include "platform/remoting/TransportReceiver.h"

#include <cstddef>
#include <memory>
#include <span>

namespace platform::remoting {

// One connection that carries whole protocol messages both ways (a websocket, or a memory pair in tests). Every
// call may come from any thread.
//
// Contract every transport keeps:
// - Delivery to the receiver starts with start() and runs on the transport's own thread, one call at a time.
// - send() queues a copy of one whole message and never blocks; it answers false, sending nothing, once the
//   transport is closed or its queue is at its ceiling.
// - close() sends what is queued, then closes; it is idempotent and never calls the receiver itself: the receiver
//   gets transportClosed() once, later, on the transport's thread, and nothing after it.
class Transport {
public:
    virtual ~Transport() = default;

    // The receiver is held weakly: delivery stops when it is gone.
    virtual void start(std::weak_ptr<TransportReceiver> receiver) = 0;
    [[nodiscard]] virtual bool send(std::span<const std::byte> message) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual TransportKind kind() const = 0;
};

} // namespace platform::remoting
