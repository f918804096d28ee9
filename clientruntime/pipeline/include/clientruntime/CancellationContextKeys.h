#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"

#include "platform/async/CancellationToken.h"

namespace clientruntime {

// "CancellationKey": the token that stops an operation call. Once it is cancelled the call ends with
// platform::async::CancellationError: the transmit step stops waiting for its engine (SdkHttpClient; the engine's
// transfer is let go, to end by itself), the retry strategy's back-off ends (DefaultRetryStrategy), and no further
// attempt starts.
struct CancellationContextKeys {
    static inline const AttributeKey<platform::async::CancellationToken> cancellation{"CancellationKey"};
};

// The stored token; one that is never cancelled when none was stored.
[[nodiscard]] platform::async::CancellationToken cancellation(const Context &context);
ContextBuilder &withCancellation(ContextBuilder &builder, platform::async::CancellationToken value);

} // namespace clientruntime
