#include "protocols/ProtocolStateChange.h"

#include <cstdio>

namespace protocols {

void ProtocolStateChange::setDisconnectReason(std::shared_ptr<ProtocolDisconnectReason> reason) {
    if (newState_ != ProtocolState::disconnected) {
        std::fputs("Disconnect reason can only be set when newState is disconnect\n", stdout);
        std::fflush(stdout);
        return;
    }
    disconnectReason_ = std::move(reason);
}

} // namespace protocols
