#pragma once

#include <cstdint>

namespace platform::remoting {

// The remote-display protocol a session speaks over this wire.
enum class ProtocolKind : std::uint8_t { mivo = 1, pcoip = 2 };

} // namespace platform::remoting
