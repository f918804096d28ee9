#pragma once

#include "runtimekit/CRTError.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/RetainedByC.h"

#include <platform/async/Continuation.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace runtimekit {

// Carries a suspended caller through a C operation: the C completion resumes it exactly once, on whatever thread
// the completion runs.
template <typename T> class ContinuationCore : public RetainedByC<ContinuationCore<T>> {
public:
    explicit ContinuationCore(platform::async::Continuation<T> continuation) : continuation(std::move(continuation)) {}

    // From a C completion's error code: a non-zero code resumes with that code's CRTError (never the thread's last
    // error); otherwise with what |make| returns, or with what it throws.
    template <typename Make> void complete(int errorCode, Make &&make) {
        if (errorCode != 0) {
            continuation.resumeThrowing(CommonRunTimeError(CRTError(errorCode)));
            return;
        }
        try {
            if constexpr (std::is_void_v<T>) {
                std::forward<Make>(make)();
                continuation.resume();
            } else {
                continuation.resume(std::forward<Make>(make)());
            }
        } catch (...) {
            if (!continuation.isResumed()) {
                continuation.resumeThrowing(std::current_exception());
            }
        }
    }

    platform::async::Continuation<T> continuation;
};

// Suspends the caller on a C operation that completes through a callback. |start| receives the user data to hand to
// C (the address of a retained ContinuationCore<T>) and returns the C call's result; the C completion takes the
// core back with ContinuationCore<T>::takeRetained() and completes it. When the C call fails at once (non-zero),
// the caller is resumed with the thread's last C error and the core is given back, unless the C completion ran
// before the call returned (as a refused HTTP/2 write's does): it resumed the caller with its own code.
//     co_await awaitCCompletion<int>([&](void *userData) { return tazu_do_async(thing, s_onDone, userData); });
// A completion that needs more than the continuation names a Core derived from ContinuationCore<T>, made from the
// continuation and |coreArguments|; it takes it back as std::static_pointer_cast<Core>(takeRetained(userData)).
template <typename T, typename Core = ContinuationCore<T>, typename Start, typename... CoreArguments>
[[nodiscard]] auto awaitCCompletion(Start start, CoreArguments... coreArguments) {
    static_assert(std::is_base_of_v<ContinuationCore<T>, Core>);
    return platform::async::withContinuation<T>(
        [start = std::move(start),
         ... coreArguments = std::move(coreArguments)](platform::async::Continuation<T> continuation) mutable {
            auto core = std::make_shared<Core>(std::move(continuation), std::move(coreArguments)...);
            void *userData = core->passRetained();
            int result = 0;
            try {
                result = start(userData);
            } catch (...) {
                // The facade refused before C took the request: the caller gets that failure.
                (void)ContinuationCore<T>::takeRetained(userData);
                throw;
            }
            if (result != 0) {
                CRTError error = CRTError::makeFromLastError();
                // Some C calls report a refusal through their completion too, before they return: the caller then
                // has its answer already (|core| keeps |userData| valid meanwhile).
                if (auto retained = ContinuationCore<T>::takeRetained(userData)) {
                    retained->continuation.resumeThrowing(CommonRunTimeError(std::move(error)));
                }
            }
        });
}

} // namespace runtimekit
