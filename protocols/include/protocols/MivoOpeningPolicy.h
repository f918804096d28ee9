#pragma once

#include "protocols/ProtocolConnectionEndpoint.h"

#include <cstdint>
#include <vector>

namespace protocols {

class MivoProtocolConfiguration;

// How a Mivo session is opened: the endpoints tried in turn, a connect tried again while the failed attempts stay
// under the limit, and the fallback counters that the protocol state reports. A session with extended endpoints tries
// those, each connect once; one without them tries its host over QUIC and then over WebSocket, as its transport
// selection allows (UDP: QUIC alone; TCP: WebSocket alone), with two attempts from then on. The failed attempts count
// across the endpoints of one opening. Not thread-safe: its owner guards it.
class MivoOpeningPolicy {
public:
    // The endpoints of |init| in the order they are tried.
    [[nodiscard]] std::vector<ProtocolConnectionEndpoint> planEndpoints(const MivoProtocolConfiguration &init);
    // A new opening: no failed attempt and no fallback yet (the attempt limit stays).
    void reset();
    // A connect failed; true when the same endpoint is tried again.
    [[nodiscard]] bool connectFailed();
    // The endpoint failed for good: what follows is a fallback.
    void endpointFailed();

    [[nodiscard]] std::int64_t maxUnSuccessfulConnections() const { return maxUnSuccessfulConnections_; }
    [[nodiscard]] std::int64_t unSuccessfulConnections() const { return unSuccessfulConnections_; }
    [[nodiscard]] bool isFallbackConnection() const { return isFallbackConnection_; }
    [[nodiscard]] std::int64_t retriesBeforeFallback() const { return retriesBeforeFallback_; }

private:
    std::int64_t maxUnSuccessfulConnections_ = 1;
    std::int64_t unSuccessfulConnections_ = 0;
    bool isFallbackConnection_ = false;
    std::int64_t retriesBeforeFallback_ = 0;
};

} // namespace protocols
