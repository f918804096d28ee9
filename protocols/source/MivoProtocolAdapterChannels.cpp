// MivoProtocolAdapter: messages on the custom channels.

#include "protocols/MivoProtocolAdapter.h"

namespace protocols {

using platform::mivo::Client;

bool MivoProtocolAdapter::sendCustomChannelMessage(
    const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MIVO Client is nil when sendCustomChannelMessage called");
        return false;
    }
    // The library sends from any thread: the caller gets its answer rather than a promise, so that a refused
    // message fails its request at once instead of waiting out the request's time-out.
    QLOG_DEBUG(logger_, "Send message to custom channel:  " + channelNamespace + "." + name);
    const bool sent = client->sendCustomChannelMessage(
        channelNamespace, name, std::as_bytes(std::span<const std::uint8_t>(message.data(), message.size())));
    if (!sent) {
        QLOG_ERROR(
            logger_, "MIVO Client sendCustomChannelMessage to channel " + channelNamespace + "." + name + " failed");
    }
    return sent;
}

} // namespace protocols
