#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace protocols {

// Custom-channel events, on the library's thread.
class ProtocolCustomChannelDelegate {
public:
    virtual ~ProtocolCustomChannelDelegate() = default;

    virtual void onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) = 0;
    virtual void onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) = 0;
    virtual void onReceivedCustomChannelMessage(
        const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) = 0;
};

} // namespace protocols
