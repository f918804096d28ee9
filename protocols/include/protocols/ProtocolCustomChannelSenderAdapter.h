#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace protocols {

class ProtocolCustomChannelSenderAdapter {
public:
    virtual ~ProtocolCustomChannelSenderAdapter() = default;

    // Sends the opaque bytes on the channel `name` of `channelNamespace`; true when the send was handed on.
    virtual bool sendCustomChannelMessage(
        const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) = 0;
};

} // namespace protocols
