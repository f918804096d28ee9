#pragma once

#include "clientruntime/AnyInterceptor.h"
#include "clientruntime/LogAgent.h"

#include "platform/async/Executor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clientruntime {

// The ordered interceptors of one operation, and the dispatch of each hook over them. Entries are only appended:
// one added twice runs twice. A dispatch runs the hook of every entry in insertion order, one after the other on
// the thread pool (moving there unless already on it), whatever fails: it then fails with the last error, each error it
// supersedes written to the context's logger (when it has one) at error level. A value: copies share what their entries
// hold.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
class Interceptors {
public:
    using Entry = AnyInterceptor<InputType, OutputType, RequestType, ResponseType>;
    using ContextType = typename Entry::ContextType;
    using Typed = typename Entry::Typed;

    Interceptors &add(Entry entry) {
        entries_.push_back(std::move(entry));
        return *this;
    }
    // One object for every hook.
    template <typename T>
    requires std::derived_from<T, Typed> Interceptors &add(std::shared_ptr<T> interceptor) {
        return add(Entry::of(std::move(interceptor)));
    }
    // A copy a hook.
    template <typename T>
    requires std::derived_from<T, Typed> && std::copy_constructible<T> Interceptors &add(const T &interceptor) {
        return add(Entry::of(interceptor));
    }

    // A closure for one hook only, given the hook's view.
#define CLIENTRUNTIME_REGISTRATION(hook, Hook, View)                                                                   \
    Interceptors &add##Hook(std::function<platform::async::Task<void>(                                                 \
                                std::shared_ptr<View<InputType, OutputType, RequestType, ResponseType>>)> closure) {   \
        Entry entry;                                                                                                   \
        entry.hook = [closure = std::move(closure)](std::shared_ptr<ContextType> context) {                            \
            return closure(std::move(context));                                                                        \
        };                                                                                                             \
        return add(std::move(entry));                                                                                  \
    }
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_REGISTRATION)
#undef CLIENTRUNTIME_REGISTRATION

    // The dispatch of each hook.
#define CLIENTRUNTIME_DISPATCH(hook, Hook, View)                                                                       \
    [[nodiscard]] platform::async::Task<void> hook(std::shared_ptr<ContextType> context) const {                       \
        return executeInterceptors(std::move(context), &Entry::hook);                                                  \
    }
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_DISPATCH)
#undef CLIENTRUNTIME_DISPATCH

    [[nodiscard]] platform::async::Task<void>
    executeInterceptors(std::shared_ptr<ContextType> context, typename Entry::Callable Entry::*hook) const {
        if (entries_.empty()) {
            co_return;
        }
        // The hooks run on the general executor, whatever serial one the caller is on.
        platform::async::Executor &pool = platform::async::ThreadPool::shared();
        if (platform::async::currentExecutor() != &pool) {
            co_await platform::async::resumeOn(pool);
        }
        std::exception_ptr pending;
        for (const Entry &entry : entries_) {
            const typename Entry::Callable &callable = entry.*hook;
            if (!callable) {
                continue;
            }
            try {
                co_await callable(context);
            } catch (...) {
                if (pending) {
                    logError(pending, *context);
                }
                pending = std::current_exception();
            }
        }
        if (pending) {
            std::rethrow_exception(pending);
        }
    }

    // Writes |error| at error level to the logger of the context's attribute bag; nothing without one.
    static void logError(const std::exception_ptr &error, const ContextType &context) {
        if (const std::shared_ptr<LogAgent> logger = context.getAttributes()->getLogger()) {
            logger->error(
                platform::core::describeFailure(error),
                "ClientRuntime/Interceptors",
                "logError(error:context:)",
                __LINE__);
        }
    }

    [[nodiscard]] const std::vector<Entry> &interceptors() const {
        return entries_;
    }

private:
    std::vector<Entry> entries_;
};

} // namespace clientruntime
