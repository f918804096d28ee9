#pragma once

#include "runtimekit/HTTP2Error.h"
#include "runtimekit/HTTP2Settings.h"
#include "runtimekit/HTTPClientConnection.h"

#include <platform/async/Task.h>

#include <cstdint>
#include <vector>

namespace runtimekit {

// A vended connection that negotiated HTTP/2.
class HTTP2ClientConnection final : public HTTPClientConnection {
public:
    using HTTPClientConnection::HTTPClientConnection;

    // An inactive HTTP2Stream holding this connection.
    [[nodiscard]] std::shared_ptr<HTTPStream> makeRequest(const HTTPRequestOptions &requestOptions) override;

    // Sends SETTINGS with the fields present (an empty frame when none is) and ends once the peer acknowledged it.
    // Throws CommonRunTimeError: TAZU_ERROR_INVALID_STATE on a closing connection, TAZU_ERROR_HTTP_CONNECTION_CLOSED
    // when it closes first.
    [[nodiscard]] platform::async::Task<void> updateSetting(HTTP2Settings setting);
    // Sends PING with |data| (exactly 8 bytes, or none for 8 zero bytes) and returns the round trip in nanoseconds.
    // Throws CommonRunTimeError: TAZU_ERROR_INVALID_ARGUMENT for another length, otherwise as updateSetting().
    [[nodiscard]] platform::async::Task<std::uint64_t> sendPing(std::vector<std::uint8_t> data = {});
    // Queues GOAWAY; with |allowMoreStreams| its last stream is 2^31 - 1 (not sent after one with a lower one),
    // otherwise the latest the peer opened. On a closing connection nothing is sent.
    void sendGoAway(HTTP2Error error, bool allowMoreStreams, const std::vector<std::uint8_t> &debugData = {});

private:
    static platform::async::Task<void>
    updateSettingOn(std::shared_ptr<HTTP2ClientConnection> self, HTTP2Settings setting);
    static platform::async::Task<std::uint64_t>
    sendPingOn(std::shared_ptr<HTTP2ClientConnection> self, std::vector<std::uint8_t> data);
};

} // namespace runtimekit
