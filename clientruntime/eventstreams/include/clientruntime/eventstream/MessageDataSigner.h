#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/Data.h"
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/SigningResult.h"

#include "platform/async/Task.h"

#include <string>

namespace clientruntime::eventstream {

// Signs one event's payload, chained to |previousSignature|, with the given signing properties.
class MessageDataSigner {
public:
    virtual ~MessageDataSigner() = default;
    virtual platform::async::Task<SigningResult<Message>>
    signEvent(Data payload, std::string previousSignature, Attributes signingProperties) = 0;
};

} // namespace clientruntime::eventstream
