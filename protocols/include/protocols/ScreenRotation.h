#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <string_view>

namespace protocols {

// The rotation of a head; its raw value is its position, 0 to 3.
enum class ScreenRotation { Degree0 = 0, Degree90 = 1, Degree180 = 2, Degree270 = 3 };

[[nodiscard]] constexpr int rawValue(ScreenRotation rotation) {
    return static_cast<int>(rotation);
}

// 0 to 3; any other value gives nothing.
[[nodiscard]] constexpr std::optional<ScreenRotation> screenRotationFromRawValue(int raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<ScreenRotation>(raw);
}

// "Degree0", "Degree90", "Degree180", "Degree270".
[[nodiscard]] constexpr std::string_view description(ScreenRotation rotation) {
    switch (rotation) {
        case ScreenRotation::Degree0:
            return "Degree0";
        case ScreenRotation::Degree90:
            return "Degree90";
        case ScreenRotation::Degree180:
            return "Degree180";
        case ScreenRotation::Degree270:
            return "Degree270";
    }
    return "Degree0";
}

} // namespace protocols

// Coded as its raw value, a bare integer; decoding any other integer fails as corrupted data.
template <> struct platform::foundation::CodingTraits<protocols::ScreenRotation> {
    static Value encode(protocols::ScreenRotation v) {
        return Value(static_cast<std::int64_t>(protocols::rawValue(v)));
    }
    static protocols::ScreenRotation decode(const Value &v, const DecodingContext &c) {
        std::int64_t raw = detail::decodeInteger(v, c);
        auto rotation =
            raw >= 0 && raw <= 3 ? protocols::screenRotationFromRawValue(static_cast<int>(raw)) : std::nullopt;
        if (!rotation) {
            c.dataCorrupted("Cannot initialize ScreenRotation from invalid Int value " + std::to_string(raw));
        }
        return *rotation;
    }
};
