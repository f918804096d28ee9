#pragma once

#include "protocols/ProtocolCustomChannelDelegate.h"

#include "platform/mivo/CustomChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace protocols {

// One configured custom channel as the library holds it: its opening, closing and messages go to the delegate on
// the library's thread, the bytes unchanged, while |isCurrent| (when given) answers true: the channels of a client
// that the session no longer uses report nothing.
class MivoProtocolAdapterCustomChannel final : public platform::mivo::CustomChannel {
public:
    MivoProtocolAdapterCustomChannel(
        const std::string &channelNamespace,
        const std::string &name,
        std::weak_ptr<ProtocolCustomChannelDelegate> channelDelegate,
        std::function<bool()> isCurrent = nullptr);

    void handleMessage(const std::vector<std::uint8_t> &message) const;
    // 0 opened, 1 closed; other values are ignored.
    void handleStatus(int status) const;

private:
    [[nodiscard]] std::shared_ptr<ProtocolCustomChannelDelegate> delegate() const;

    const std::weak_ptr<ProtocolCustomChannelDelegate> channelDelegate_;
    const std::function<bool()> isCurrent_;
};

} // namespace protocols
