/*
 * Encodes a message by converting it to the runtime's form, whose own encoder produces the bytes.
 */
#include "clientruntime/eventstream/DefaultMessageEncoder.h"

#include "clientruntime/eventstream/HeaderConversion.h"

namespace clientruntime::eventstream {

Data DefaultMessageEncoder::encode(const Message &message) const {
    return toRuntimeMessage(message).getEncoded();
}

} // namespace clientruntime::eventstream
