#pragma once

#include "platform/async/Clock.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/ProtocolKind.h"
#include "platform/remoting/TransportKind.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::remoting {

// What a session announces in its hello and how it keeps itself alive. The auth token, the connection tag and the
// extension data are secrets: the session writes them nowhere but into its hello.
struct SessionConfiguration {
    ProtocolKind protocol = ProtocolKind::mivo;
    std::string clientName;
    std::string sessionId;
    std::string authToken;
    std::string connectionTag;
    std::string extensionData;
    std::uint32_t capabilities = capabilities::kAll;
    // Frames the server may have unacknowledged (1..64).
    std::uint16_t frameWindow = 4;
    // A ping this often once connected (100 ms .. 60 s); nothing received for the time-out ends the session.
    platform::async::Clock::Duration pingInterval = std::chrono::seconds(5);
    platform::async::Clock::Duration keepAliveTimeout = std::chrono::seconds(15);
    // No server hello by then fails the connection.
    platform::async::Clock::Duration handshakeTimeout = std::chrono::seconds(10);
    // Custom channels open at once (at most this many at a time).
    std::size_t maxChannels = 64;
    // Threads that draw a frame's tiles, the transport's among them (0..16): 1 draws them on the transport's thread
    // as they come; more let a sink that allows it (FrameSink::beginTiles()) have several drawn at once by a pool the
    // session starts at its first such frame; 0 means one per processor the process may use (its affinity), at most 4.
    unsigned tileThreads = 0;
    // The session's timers; the system clock when null.
    platform::async::Clock *clock = nullptr;
};

} // namespace platform::remoting
