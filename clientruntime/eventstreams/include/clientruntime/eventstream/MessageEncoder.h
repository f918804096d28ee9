#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/eventstream/Message.h"

namespace clientruntime::eventstream {

// Frames messages; held by std::shared_ptr.
class MessageEncoder {
public:
    virtual ~MessageEncoder() = default;
    // The complete framed message; throws the codec's error.
    [[nodiscard]] virtual Data encode(const Message &message) const = 0;
};

} // namespace clientruntime::eventstream
