#pragma once

#include "clientruntime/DefaultInterceptorContext.h"
#include "clientruntime/Interceptor.h"

#include "platform/async/Task.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace clientruntime {

// An interceptor as an operation's list keeps it: one optional callable per hook, named after it, each taking the
// execution's context. Built from a typed interceptor with of() (every hook present), withOverridden() (only the
// hooks it overrides) or field-wise with designated initialisers ({.readAfterAttempt = ...}: the others absent).
// Copies share what the callables hold. The callables withOverridden() makes point to what |owner| holds (the object,
// or its copies), so that copying an entry copies no callable's state: run them through an entry that holds it.
template <typename InputType, typename OutputType, RequestMessage RequestType, ResponseMessage ResponseType>
struct AnyInterceptor {
    using ContextType = DefaultInterceptorContext<InputType, OutputType, RequestType, ResponseType>;
    using Callable = std::function<platform::async::Task<void>(std::shared_ptr<ContextType>)>;
    using Typed = Interceptor<InputType, OutputType, RequestType, ResponseType>;

#define CLIENTRUNTIME_FIELD(hook, Hook, View) Callable hook{};
    CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_FIELD)
#undef CLIENTRUNTIME_FIELD
    // What the callables point to, for those that do not hold it themselves (withOverridden()).
    std::shared_ptr<const void> owner{};

    // Awaits the callable of |hook| with |context| and passes on its failure; returns at once when it is absent.
    [[nodiscard]] platform::async::Task<void>
    run(Callable AnyInterceptor::*hook, std::shared_ptr<ContextType> context) const {
        if (const Callable &callable = this->*hook) {
            co_await callable(std::move(context));
        }
    }

    // A value interceptor: each hook holds a copy of its own, so what one hook changes in it another does not see.
    template <typename T>
    requires std::derived_from<T, Typed> && std::copy_constructible<T>
    [[nodiscard]] static AnyInterceptor of(const T &interceptor) {
        AnyInterceptor any;
#define CLIENTRUNTIME_BOX(hook, Hook, View)                                                                            \
    any.hook = [copy = std::make_shared<T>(interceptor)](std::shared_ptr<ContextType> context) {                       \
        return copy->hook(std::move(context));                                                                         \
    };
        CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_BOX)
#undef CLIENTRUNTIME_BOX
        return any;
    }

    // Whether T, or a class between it and Typed, overrides |hook|: &T::hook then names that class, else Typed.
#define CLIENTRUNTIME_OVERRIDES(T, hook) (!std::is_same_v<decltype(&T::hook), decltype(&Typed::hook)>)

    // As of(), but a hook T leaves as Typed's does nothing is absent, so that a call never makes a coroutine frame
    // to do nothing. Each present hook has a copy of its own, as with of(); the copies are made in one block, which
    // |owner| holds.
    template <typename T>
    requires std::derived_from<T, Typed> && std::copy_constructible<T>
    [[nodiscard]] static AnyInterceptor withOverridden(const T &interceptor) {
#define CLIENTRUNTIME_COUNT(hook, Hook, View) +(CLIENTRUNTIME_OVERRIDES(T, hook) ? 1 : 0)
        constexpr std::size_t count = 0 CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_COUNT);
#undef CLIENTRUNTIME_COUNT
        AnyInterceptor any;
        if constexpr (count != 0) {
            auto copies =
                std::make_shared<std::array<T, count>>(copiesOf(interceptor, std::make_index_sequence<count>{}));
            std::size_t next = 0;
#define CLIENTRUNTIME_BOX(hook, Hook, View)                                                                            \
    if constexpr (CLIENTRUNTIME_OVERRIDES(T, hook)) {                                                                  \
        T *const self = &(*copies)[next++];                                                                            \
        any.hook = [self](std::shared_ptr<ContextType> context) { return self->hook(std::move(context)); };            \
    }
            CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_BOX)
#undef CLIENTRUNTIME_BOX
            any.owner = std::move(copies);
        }
        return any;
    }

    // As of(shared_ptr), with only the hooks T overrides when the object is exactly a T (a subclass of T may override
    // others: then every hook is present).
    template <typename T>
    requires std::derived_from<T, Typed>
    [[nodiscard]] static AnyInterceptor withOverridden(std::shared_ptr<T> interceptor) {
        if (!interceptor || typeid(*interceptor) != typeid(T)) {
            return of(std::move(interceptor));
        }
        AnyInterceptor any;
        T *const self = interceptor.get();
        static_cast<void>(self); // unused by a T that overrides none
#define CLIENTRUNTIME_BOX(hook, Hook, View)                                                                            \
    if constexpr (CLIENTRUNTIME_OVERRIDES(T, hook)) {                                                                  \
        any.hook = [self](std::shared_ptr<ContextType> context) { return self->hook(std::move(context)); };            \
    }
        CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_BOX)
#undef CLIENTRUNTIME_BOX
        any.owner = std::move(interceptor);
        return any;
    }
#undef CLIENTRUNTIME_OVERRIDES

private:
    template <typename T, std::size_t... Index>
    [[nodiscard]] static std::array<T, sizeof...(Index)> copiesOf(const T &value, std::index_sequence<Index...>) {
        return {{((void)Index, value)...}};
    }

public:
    // A reference interceptor: every hook calls the one object.
    template <typename T>
    requires std::derived_from<T, Typed>
    [[nodiscard]] static AnyInterceptor of(std::shared_ptr<T> interceptor) {
        AnyInterceptor any;
#define CLIENTRUNTIME_BOX(hook, Hook, View)                                                                            \
    any.hook = [interceptor](std::shared_ptr<ContextType> context) { return interceptor->hook(std::move(context)); };
        CLIENTRUNTIME_INTERCEPTOR_HOOKS(CLIENTRUNTIME_BOX)
#undef CLIENTRUNTIME_BOX
        return any;
    }
};

} // namespace clientruntime
