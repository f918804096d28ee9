#pragma once

#include "clientruntime/AnyInterceptor.h"
#include "clientruntime/LogAgent.h"

#include "platform/async/Executor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clientruntime {

// The ordered interceptors of one operation, and the dispatch of each hook over them. Entries are only appended:
// one added twice runs twice; a typed one keeps only the hooks it overrides, and the entries that have each hook are
// counted as they are added, with the first of them, so that a call finds them without a list of its own. A dispatch
// runs the hook of every entry in insertion order, one after the other on the thread pool (moving there unless already
// on it), whatever fails: it then fails with the last error, each error it supersedes written to the context's logger
// (when it has one) at error level. A value: copies share what their entries hold.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
class Interceptors {
public:
    using Entry = AnyInterceptor<InputType, OutputType, RequestType, ResponseType>;
    using ContextType = typename Entry::ContextType;
    using Typed = typename Entry::Typed;

    // The hooks in the orchestrator's order, to ask has() about one.
    enum class HookIndex : std::size_t {
#define CLIENTRUNTIME_HOOK_NAME(hook, Hook, View) hook,
        CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_HOOK_NAME)
#undef CLIENTRUNTIME_HOOK_NAME
            count
    };

    Interceptors &add(Entry entry) {
        const auto index = static_cast<std::uint32_t>(entries_.size());
#define CLIENTRUNTIME_LIST(hook, Hook, View)                                                                           \
    if (entry.hook) {                                                                                                  \
        constexpr auto at = static_cast<std::size_t>(HookIndex::hook);                                                 \
        if (counts_[at]++ == 0) {                                                                                      \
            firsts_[at] = index;                                                                                       \
        }                                                                                                              \
    }
        CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_LIST)
#undef CLIENTRUNTIME_LIST
        entries_.push_back(std::move(entry));
        return *this;
    }
    // One object for every hook it overrides.
    template <typename T>
    requires std::derived_from<T, Typed> Interceptors &add(std::shared_ptr<T> interceptor) {
        return add(Entry::withOverridden(std::move(interceptor)));
    }
    // A copy a hook it overrides.
    template <typename T>
    requires std::derived_from<T, Typed> && std::copy_constructible<T> Interceptors &add(const T &interceptor) {
        return add(Entry::withOverridden(interceptor));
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

    // Room for |count| entries in all, so that adding that many moves none (an entry holds a callable per hook).
    void reserve(std::size_t count) {
        entries_.reserve(count);
    }

    // Whether any entry has |hook|: a dispatch of one that none has does nothing, and the orchestrator skips it.
    [[nodiscard]] bool has(HookIndex hook) const {
        return counts_[static_cast<std::size_t>(hook)] != 0;
    }

    // The dispatch of each hook.
#define CLIENTRUNTIME_DISPATCH(hook, Hook, View)                                                                       \
    [[nodiscard]] platform::async::Task<void> hook(std::shared_ptr<ContextType> context) const {                       \
        return dispatch(std::move(context), &Entry::hook, HookIndex::hook);                                            \
    }
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_DISPATCH)
#undef CLIENTRUNTIME_DISPATCH

    [[nodiscard]] platform::async::Task<void>
    executeInterceptors(std::shared_ptr<ContextType> context, typename Entry::Callable Entry::*hook) const {
        std::size_t first = 0;
        while (first < entries_.size() && !(entries_[first].*hook)) {
            ++first;
        }
        co_await dispatchAll(std::move(context), hook, first);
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
    // The entries that have |hook|, in insertion order. One entry, already on the pool, is its own task: no frame of
    // a dispatch around it, and its failure is the dispatch's as it is.
    [[nodiscard]] platform::async::Task<void>
    dispatch(std::shared_ptr<ContextType> context, typename Entry::Callable Entry::*hook, HookIndex index) const {
        const auto at = static_cast<std::size_t>(index);
        if (counts_[at] == 1 && platform::async::currentExecutor() == &platform::async::ThreadPool::shared()) {
            return (entries_[firsts_[at]].*hook)(std::move(context));
        }
        return dispatchAll(std::move(context), hook, counts_[at] != 0 ? firsts_[at] : entries_.size());
    }

    // The entries from |first| on that have |hook| (none when |first| is past the last).
    [[nodiscard]] platform::async::Task<void>
    dispatchAll(std::shared_ptr<ContextType> context, typename Entry::Callable Entry::*hook, std::size_t first) const {
        if (first >= entries_.size()) {
            co_return;
        }
        // The hooks run on the general executor, whatever serial one the caller is on.
        platform::async::Executor &pool = platform::async::ThreadPool::shared();
        if (platform::async::currentExecutor() != &pool) {
            co_await platform::async::resumeOn(pool);
        }
        std::exception_ptr pending;
        for (std::size_t i = first; i < entries_.size(); ++i) {
            const Entry &entry = entries_[i];
            if (!(entry.*hook)) {
                continue;
            }
            try {
                co_await (entry.*hook)(context);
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

    std::vector<Entry> entries_;
    // For each hook, how many entries have it and the index of the first.
    std::array<std::uint32_t, static_cast<std::size_t>(HookIndex::count)> counts_{};
    std::array<std::uint32_t, static_cast<std::size_t>(HookIndex::count)> firsts_{};
};

} // namespace clientruntime
