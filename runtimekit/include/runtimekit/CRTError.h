#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace runtimekit {

// One C runtime error: its code with the code's message and symbolic name, as the C error tables give them.
// Codes outside 1 to 2^31 - 1 become 3 (TAZU_ERROR_UNKNOWN); a code no table knows keeps its number, with
// "Unknown Error Code" as message and name.
struct CRTError {
    std::int32_t code = 0;
    std::string message;
    std::string name;

    // |context|, when given, follows the message after a "." (added when the message has none) and a space.
    template <std::integral Code>
    explicit CRTError(Code code, std::optional<std::string_view> context = std::nullopt)
        : CRTError(normalised(code), context, Normalised{}) {}
    // The C libraries' error enumerations.
    template <typename Code>
    requires std::is_enum_v<Code>
    explicit CRTError(Code code, std::optional<std::string_view> context = std::nullopt)
        : CRTError(static_cast<std::underlying_type_t<Code>>(code), context) {}

    // The calling thread's last C error.
    [[nodiscard]] static CRTError makeFromLastError();

    friend bool operator==(const CRTError &, const CRTError &) = default;

private:
    struct Normalised {};
    CRTError(std::int32_t code, std::optional<std::string_view> context, Normalised);

    template <std::integral Code> static std::int32_t normalised(Code code) {
        if (std::cmp_less(code, 1) || std::cmp_greater(code, std::numeric_limits<std::int32_t>::max())) {
            return 3;
        }
        return static_cast<std::int32_t>(code);
    }
};

} // namespace runtimekit
