#include "platform/mivo/ClientStatus.h"
#include "platform/mivo/CustomChannel.h"
#include "platform/mivo/DisplayLayout.h"

namespace platform::mivo {

std::string_view clientStatusName(ClientStatus status) {
    switch (status) {
        case ClientStatus::notAvailable:
            return "NOTAVAILABLE";
        case ClientStatus::busy:
            return "BUSY";
        case ClientStatus::available:
            return "AVAILABLE";
        case ClientStatus::attaching:
            return "ATTACHING";
        case ClientStatus::attached:
            return "ATTACHED";
        case ClientStatus::detaching:
            return "DETACHING";
        case ClientStatus::active:
            return "ACTIVE";
    }
    return "UNKNOWN";
}

std::optional<DisplayLayout> DisplayLayout::create(std::vector<DisplayHead> heads) {
    if (heads.size() > 16) {
        return std::nullopt;
    }
    return DisplayLayout(std::move(heads));
}

std::optional<std::string> CustomChannel::channelNamespace() const {
    std::lock_guard lock(mutex_);
    return namespace_;
}

void CustomChannel::setNamespace(std::string channelNamespace) {
    std::lock_guard lock(mutex_);
    namespace_ = std::move(channelNamespace);
}

std::optional<std::string> CustomChannel::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void CustomChannel::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void CustomChannel::setMessageHandler(MessageHandler handler) {
    std::lock_guard lock(mutex_);
    messageHandler_ = std::move(handler);
}

void CustomChannel::setStatusHandler(StatusHandler handler) {
    std::lock_guard lock(mutex_);
    statusHandler_ = std::move(handler);
}

void CustomChannel::deliverMessage(std::span<const std::byte> message) const {
    MessageHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = messageHandler_;
    }
    if (handler) {
        handler(message);
    }
}

void CustomChannel::deliverStatus(int status) const {
    StatusHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = statusHandler_;
    }
    if (handler) {
        handler(status);
    }
}

} // namespace platform::mivo
