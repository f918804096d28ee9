/*
 * Asks the server over the shared link to attach or detach a smart card, where true means only
 * that the request was sent, and publishes the status reported back.
 */
#include "platform/mivo/Smartcard.h"

#include "Log.h"
#include "SessionLink.h"

namespace platform::mivo {

Smartcard::Smartcard(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

bool Smartcard::attach() {
    const bool sent = link_->send(platform::remoting::SmartcardAttach{true});
    detail::log(sent ? LogLevel::info : LogLevel::warning, sent ? "smart card: attach" : "smart card: not offered");
    return sent;
}

bool Smartcard::detach() {
    return link_->send(platform::remoting::SmartcardAttach{false});
}

void Smartcard::serverStatus(std::uint8_t status) {
    // A repeated status does not reach set() again.
    if (status_.value() != static_cast<ClientStatus>(status)) {
        status_.set(static_cast<ClientStatus>(status));
    }
}

void Smartcard::ended() {
    serverStatus(0);
}

} // namespace platform::mivo
