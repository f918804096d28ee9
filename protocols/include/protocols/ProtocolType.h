#pragma once

#include <string_view>

namespace protocols {

// Which adapter a configuration is for.
enum class ProtocolType { Mivo, PcoIP };

// The type has no text form of its own; logs and errors write the case name, "Mivo" or "PcoIP".
[[nodiscard]] constexpr std::string_view caseName(ProtocolType type) {
    return type == ProtocolType::Mivo ? "Mivo" : "PcoIP";
}

} // namespace protocols
