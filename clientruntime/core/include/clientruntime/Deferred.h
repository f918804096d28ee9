#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace clientruntime {

// An expression handed over unevaluated: a reference to a callable that makes the value when it is wanted, valid
// for the length of the call it is passed to (a lambda written in the call lives that long). A Deferred<std::string>
// also takes a text as it is, which costs nothing to pass.
template <typename T> class Deferred {
public:
    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Deferred> && std::is_invocable_r_v<T, F &>) Deferred(F &&make)
    noexcept // NOLINT(google-explicit-constructor): a lambda passes as it is
        : object_(const_cast<void *>(static_cast<const void *>(std::addressof(make)))),
          call_([](void *object) -> T { return std::invoke(*static_cast<std::remove_reference_t<F> *>(object)); }) {}

    Deferred(
        std::string_view text) noexcept requires std::same_as<T, std::string> // NOLINT(google-explicit-constructor)
        : text_(text) {}
    Deferred(const char *text) noexcept requires std::same_as<T, std::string> // NOLINT(google-explicit-constructor)
        : text_(text) {}
    Deferred(const std::string &text) noexcept requires std::same_as<T, std::string> // NOLINT
        : text_(text) {}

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
