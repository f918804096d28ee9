#pragma once

#include "protocols/DisplayLayout.h"
#include "protocols/ProtocolDisconnectReason.h"
#include "protocols/ScreenRotation.h"

#include "platform/logging/Level.h"
#include "platform/pcoip/pcoip_client.h"

#include <memory>
#include <string_view>
#include <vector>

// Between the PCoIP library's values and the adapters' model. Stateless; any thread.
namespace protocols {

class PCoIPProtocolConfiguration;

// The library's level for an application level: trace 4, debug 3, info 2, notice 4, warning 2, error 1, critical 0.
[[nodiscard]] PCoIPEventLevel pcoipEventLevel(platform::logging::Level level);

// The connection record, all zero bytes but for the address, host, SNI (empty without one), port in decimal, session
// id and connection tag, each cut so that its field ends in a zero.
[[nodiscard]] sPCOIP_CLIENT_CONNECT_PARAMS toPcoipConnectParams(const PCoIPProtocolConfiguration &configuration);

// One display setting per head, in head order: position and size from the head, rotation 0, port 0, the EDID zero.
// Throws ProtocolAdapterError::requestToplogyFailed for what the library refuses: a coordinate above 2,147,483,647,
// which has no PCoIP form, more than PCOIP_MAX_DISPLAYS heads, a head not 1 to 16384 pixels wide and high, or more
// than PCOIP_MAX_FRAME_PIXELS pixels together.
[[nodiscard]] std::vector<sPCOIP_CLIENT_DISPLAY_SETTING> toPcoipDislplaySettings(const DisplayLayout &layout);

[[nodiscard]] PCoIPClientDisplayRotation toPcoipDisplayRotation(ScreenRotation rotation);
// 0 to 3; any other value is Degree0.
[[nodiscard]] ScreenRotation toScreenRotation(PCoIPClientDisplayRotation rotation);

// "UNCONNECTED", "CONNECTED", "CONGESTED", "RECONNECTING", "DISCONNECTING"; "UNKNOWN" for any other value.
[[nodiscard]] std::string_view connectStateName(PCoIPClientConnectState state);

// The reason code of a disconnect cause, with the cause as its raw value.
[[nodiscard]] std::shared_ptr<ProtocolDisconnectReason> toPrococolDisconnectReason(ePCOIP_DISCONNECT_CAUSE cause);

} // namespace protocols
