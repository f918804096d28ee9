#pragma once

#include "platform/mivo/Statistics.h"

#include <cstdint>

namespace platform::mivo {

// What a connection uses: its transport (0 WEBSOCKET, 1 QUIC, -1 before a connection) and its measures.
struct ConnectionInfo {
    std::int32_t transportType = -1;
    Statistics statistics;
};

} // namespace platform::mivo
