#pragma once

#include <concepts>
#include <optional>

namespace runtimekit {

// A facade type with a C structure as its counterpart: withCStruct(body) builds the structure, hands it to |body|
// and returns what |body| returns. Every pointer inside the structure (texts, nested structures) is valid only
// during |body|.
template <typename T>
concept CStruct = requires(const T &value) {
    typename T::RawType;
    {
        value.withCStruct([](const typename T::RawType &) { return 0; })
        } -> std::same_as<int>;
};

// The same, with the C shutdown options (or the C user data) to place in the structure passed in as well.
template <typename T, typename ShutdownOptions>
concept CStructWithShutdownOptions = CStruct<T> && requires(const T &value, const ShutdownOptions &options) {
    {
        value.withCStruct(options, [](const typename T::RawType &) { return 0; })
        } -> std::same_as<int>;
};

template <typename T>
concept CStructWithUserData = CStruct<T> && requires(const T &value, void *userData) {
    {
        value.withCStruct(userData, [](const typename T::RawType &) { return 0; })
        } -> std::same_as<int>;
};

// An optional facade value as a pointer to its C structure for the length of |body|: null when it is absent.
template <typename T, typename Body> auto withOptionalCStruct(const std::optional<T> &value, Body &&body) {
    using RawType = typename T::RawType;
    if (!value) {
        return body(static_cast<const RawType *>(nullptr));
    }
    return value->withCStruct([&](const RawType &raw) { return body(&raw); });
}

// The same for several: |body| receives one pointer for each, in order, each valid during |body|.
template <typename Body> auto withOptionalCStructs(Body &&body) {
    return body();
}
template <typename Body, typename First, typename... Rest>
auto withOptionalCStructs(Body &&body, const std::optional<First> &first, const std::optional<Rest> &...rest) {
    return withOptionalCStruct(first, [&](const typename First::RawType *raw) {
        return withOptionalCStructs([&](auto... others) { return body(raw, others...); }, rest...);
    });
}

} // namespace runtimekit
