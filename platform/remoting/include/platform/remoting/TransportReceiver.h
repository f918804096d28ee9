#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform::remoting {

// What a transport delivers to, one call at a time, on the transport's own thread.
class TransportReceiver {
public:
    virtual ~TransportReceiver() = default;

    // Bytes as they arrive; |endsMessage| marks the end of one of the transport's messages (a websocket message).
    // The bytes are valid during the call only.
    virtual void transportReceived(std::span<const std::byte> bytes, bool endsMessage) = 0;

    // Once, last: after close() or when the connection ended (|why| says how, for a log line).
    virtual void transportClosed(std::string_view why) = 0;
};

} // namespace platform::remoting
