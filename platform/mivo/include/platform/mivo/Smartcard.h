#pragma once

#include "platform/async/Observable.h"
#include "platform/mivo/ClientStatus.h"

#include <cstdint>
#include <memory>

namespace platform::mivo {

class SessionLink;

// The session's smart card: its status as the server announces it, and the attachment; the card's own operations
// stay on the server. Not available without a session. Thread-safe; observers are called on the library's threads.
class Smartcard {
public:
    explicit Smartcard(std::shared_ptr<SessionLink> link);
    Smartcard(const Smartcard &) = delete;
    Smartcard &operator=(const Smartcard &) = delete;

    [[nodiscard]] platform::async::Observable<ClientStatus> &smartcardStatus() { return status_; }
    // False without a session that took the smart card.
    bool attach();
    bool detach();

    // The library's side.
    void serverStatus(std::uint8_t status);
    void ended();

private:
    std::shared_ptr<SessionLink> link_;
    platform::async::Observable<ClientStatus> status_{ClientStatus::notAvailable};
};

} // namespace platform::mivo
