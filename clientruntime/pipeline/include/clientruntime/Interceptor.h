#pragma once

#include "clientruntime/InterceptorContext.h"
#include "clientruntime/InterceptorHooks.h"

#include "platform/async/Task.h"

#include <memory>

namespace clientruntime {

// What takes part in every execution of an operation: nineteen hooks that the orchestrator calls in order, each
// given the execution's interceptor context through the view of its stage. Every hook does nothing unless
// overridden; a hook fails by throwing. Add a value (copied once per hook, AnyInterceptor::of) or a
// std::shared_ptr (one object for all hooks) to an operation's Interceptors.
template <typename InputType, typename OutputType, typename RequestType, typename ResponseType> class Interceptor {
public:
    virtual ~Interceptor() = default;

#define CLIENTRUNTIME_HOOK(hook, Hook, View)                                                                           \
    [[nodiscard]] virtual platform::async::Task<void> hook(                                                            \
        std::shared_ptr<View<InputType, OutputType, RequestType, ResponseType>> context) {                             \
        (void)context;                                                                                                 \
        co_return;                                                                                                     \
    }
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_HOOK)
#undef CLIENTRUNTIME_HOOK
};

} // namespace clientruntime
