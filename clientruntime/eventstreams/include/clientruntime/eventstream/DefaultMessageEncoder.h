#pragma once

#include "clientruntime/eventstream/MessageEncoder.h"

namespace clientruntime::eventstream {

// Frames a message through the common-runtime codec; fails with its CommonRunTimeError.
class DefaultMessageEncoder final : public MessageEncoder {
public:
    [[nodiscard]] Data encode(const Message &message) const override;
};

} // namespace clientruntime::eventstream
