#pragma once

#include <cstdint>
#include <span>

namespace viewer {

class ViewerCustomChannel;

// Takes the messages that arrive on the remote-display connection's custom channels.
class CustomChannelMessageReceiver {
public:
    virtual ~CustomChannelMessageReceiver() = default;

    // Called on the thread that delivers the bytes, which stay valid only during the call. Never throws.
    virtual void
    onReceivedCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) = 0;
};

} // namespace viewer
