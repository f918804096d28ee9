/*
 * Carries the encoder and signer of an event stream in a Context, the setters and getters meeting
 * at one typed key each. Callers see a single unset state: the getters turn a missing entry into a
 * null pointer, and the setters turn a null pointer into none.
 */
#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Context.h"
#include "clientruntime/eventstream/MessageEncoder.h"
#include "clientruntime/eventstream/MessageSigner.h"

#include <memory>

namespace clientruntime::eventstream {

// The encoder and signer an operation hands to the pipeline's event-stream body step; writing none removes them.
struct EventStreamContextKeys {
    static inline const AttributeKey<std::shared_ptr<MessageEncoder>> messageEncoder{"MessageEncoderKey"};
    static inline const AttributeKey<std::shared_ptr<MessageSigner>> messageSigner{"MessageSignerKey"};
};

[[nodiscard]] inline std::shared_ptr<MessageEncoder> messageEncoder(const Context &context) {
    // Null when no encoder was set, so check before use.
    return context.get(EventStreamContextKeys::messageEncoder).value_or(nullptr);
}
inline void setMessageEncoder(Context &context, std::shared_ptr<MessageEncoder> value) {
    // Passing null clears an earlier encoder instead of storing an entry that holds null.
    context.set(EventStreamContextKeys::messageEncoder, value ? std::optional(std::move(value)) : std::nullopt);
}
[[nodiscard]] inline std::shared_ptr<MessageSigner> messageSigner(const Context &context) {
    return context.get(EventStreamContextKeys::messageSigner).value_or(nullptr);
}
inline void setMessageSigner(Context &context, std::shared_ptr<MessageSigner> value) {
    context.set(EventStreamContextKeys::messageSigner, value ? std::optional(std::move(value)) : std::nullopt);
}

} // namespace clientruntime::eventstream
