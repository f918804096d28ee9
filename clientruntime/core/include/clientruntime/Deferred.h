#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace clientruntime {

template <typename T> class Deferred;

namespace detail {

// A callable that makes a T (and is no Deferred itself).
template <typename F, typename T>
concept MakerOf = !std::same_as<std::remove_cvref_t<F>, Deferred<T>> && std::is_invocable_r_v<T, F &>;

// A text handed over as it is, where a Deferred<std::string> is wanted.
template <typename S, typename T>
concept TextFor = std::same_as<T, std::string> && std::convertible_to<const S &, std::string_view>;

} // namespace detail

// An expression handed over unevaluated: a reference to a callable that makes the value when it is wanted, valid
// for the length of the call it is passed to (a lambda written in the call lives that long). A Deferred<std::string>
// also takes a text as it is, which costs nothing to pass.
template <typename T> class Deferred {
public:
    // Implicit, both: a lambda or a text passes as it is.
    template <detail::MakerOf<T> F>
    Deferred(F &&make) noexcept
        : object_(const_cast<void *>(static_cast<const void *>(std::addressof(make)))),
          call_([](void *object) -> T { return std::invoke(*static_cast<std::remove_reference_t<F> *>(object)); }) {}

    template <detail::TextFor<T> S> Deferred(const S &text) noexcept : text_(text) {}

    [[nodiscard]] T operator()() const {
        if constexpr (std::same_as<T, std::string>) {
            if (call_ == nullptr) {
                return std::string(text_);
            }
        }
        return call_(object_);
    }

private:
    void *object_ = nullptr;
    T (*call_)(void *) = nullptr;
    std::string_view text_;
};

} // namespace clientruntime
