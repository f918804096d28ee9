#include "protocols/MivoProtocolAdapterCustomChannel.h"

namespace protocols {

MivoProtocolAdapterCustomChannel::MivoProtocolAdapterCustomChannel(
    const std::string &channelNamespace,
    const std::string &name,
    std::weak_ptr<ProtocolCustomChannelDelegate> channelDelegate,
    std::function<bool()> isCurrent)
    : channelDelegate_(std::move(channelDelegate)), isCurrent_(std::move(isCurrent)) {
    setNamespace(channelNamespace);
    setName(name);
    // The library holds the channel; the handlers only reach it while it is alive.
    setMessageHandler([this](std::span<const std::byte> message) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(message.data());
        handleMessage(std::vector<std::uint8_t>(bytes, bytes + message.size()));
    });
    setStatusHandler([this](int status) { handleStatus(status); });
}

void MivoProtocolAdapterCustomChannel::handleMessage(const std::vector<std::uint8_t> &message) const {
    const auto channelNamespace = this->channelNamespace();
    const auto channelName = name();
    if (!channelNamespace || !channelName) {
        return;
    }
    if (auto delegate = this->delegate()) {
        delegate->onReceivedCustomChannelMessage(*channelNamespace, *channelName, message);
    }
}

void MivoProtocolAdapterCustomChannel::handleStatus(int status) const {
    const auto channelNamespace = this->channelNamespace();
    const auto channelName = name();
    if (!channelNamespace || !channelName) {
        return;
    }
    auto delegate = this->delegate();
    if (!delegate) {
        return;
    }
    if (status == kOpened) {
        delegate->onCustomChannelOpened(*channelNamespace, *channelName);
    } else if (status == kClosed) {
        delegate->onCustomChannelClosed(*channelNamespace, *channelName);
    }
}

std::shared_ptr<ProtocolCustomChannelDelegate> MivoProtocolAdapterCustomChannel::delegate() const {
    if (isCurrent_ && !isCurrent_()) {
        return nullptr;
    }
    return channelDelegate_.lock();
}

} // namespace protocols
