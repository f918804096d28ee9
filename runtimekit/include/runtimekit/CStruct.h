#pragma once

#include <concepts>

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

} // namespace runtimekit
