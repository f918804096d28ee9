#pragma once

#include <cstdint>
#include <string_view>

namespace platform::mivo {

// The status values of a client, of its display and of its devices.
enum class ClientStatus : std::uint8_t {
    notAvailable = 0,
    busy = 1,
    available = 2,
    attaching = 3,
    attached = 4,
    detaching = 5,
    active = 6,
};

// The display's status takes the same values.
using StreamingStatus = ClientStatus;

// "NOTAVAILABLE", "BUSY", "AVAILABLE", "ATTACHING", "ATTACHED", "DETACHING", "ACTIVE"; "UNKNOWN" for any other value.
[[nodiscard]] std::string_view clientStatusName(ClientStatus status);

} // namespace platform::mivo
