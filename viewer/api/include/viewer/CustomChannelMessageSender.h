#pragma once

#include "viewer/ViewerCommandResult.h"

#include <cstdint>
#include <span>

namespace viewer {

class ViewerCustomChannel;

// Sends one message on a custom channel of the remote-display connection.
class CustomChannelMessageSender {
public:
    virtual ~CustomChannelMessageSender() = default;

    // Hands |data| to the connection and returns at once: success once the connection took the bytes, else a
    // failed result saying why. Any thread; never throws.
    [[nodiscard]] virtual ViewerCommandResult
    sendCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) = 0;
};

} // namespace viewer
