/*
 * Bridges HTTP/2 connection operations to the C connection: a request becomes a stream, while a
 * settings change or a ping becomes a task that finishes when C calls back. The two awaited
 * operations hand C their waiting continuation as user data, and the matching callback takes it
 * back and completes it with C's error code. Their coroutines receive the connection as a shared
 * pointer, so it stays alive in the frame until the answer comes. Sending GOAWAY waits for
 * nothing.
 */
#include "runtimekit/HTTP2ClientConnection.h"

#include "runtimekit/CBridge.h"
#include "runtimekit/ContinuationCore.h"
#include "runtimekit/HTTP2Stream.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/http/connection.h>

namespace runtimekit {

using platform::async::Task;

namespace {

void onSettingsAcknowledged(tazu_http_connection *, int errorCode, void *userData) {
    platform::core::guardCallback("HTTP2ClientConnection::onSettingsAcknowledged", [&] {
        ContinuationCore<void>::takeRetained(userData)->complete(errorCode, [] {});
    });
}

void onPingAcknowledged(tazu_http_connection *, std::uint64_t roundTripTimeNs, int errorCode, void *userData) {
    platform::core::guardCallback("HTTP2ClientConnection::onPingAcknowledged", [&] {
        ContinuationCore<std::uint64_t>::takeRetained(userData)->complete(
            errorCode, [roundTripTimeNs] { return roundTripTimeNs; });
    });
}

std::shared_ptr<HTTP2ClientConnection> self(HTTP2ClientConnection &connection) {
    // The static cast restores the derived type that shared_from_this gives up. The connection
    // must already be owned by a shared_ptr, which facadeOf sees to by using make_shared.
    return std::static_pointer_cast<HTTP2ClientConnection>(connection.shared_from_this());
}

} // namespace

std::shared_ptr<HTTPStream> HTTP2ClientConnection::makeRequest(const HTTPRequestOptions &requestOptions) {
    return makeStream<HTTP2Stream>(self(*this), requestOptions);
}

Task<void> HTTP2ClientConnection::updateSetting(HTTP2Settings setting) {
    return updateSettingOn(self(*this), std::move(setting));
}

// Works through self and not through this, which a coroutine frame would hold only as a bare
// pointer: the connection could then go away before C acknowledges.
Task<void> HTTP2ClientConnection::updateSettingOn(std::shared_ptr<HTTP2ClientConnection> self, HTTP2Settings setting) {
    // The C connection copies the list.
    const std::vector<tazu_http2_setting> settings = setting.cSettings();
    co_await awaitCCompletion<void>([&](void *userData) {
        return tazu_http2_connection_change_settings(
            self->rawValue(), settings.data(), settings.size(), onSettingsAcknowledged, userData);
    });
}

Task<std::uint64_t> HTTP2ClientConnection::sendPing(std::vector<std::uint8_t> data) {
    return sendPingOn(self(*this), std::move(data));
}

Task<std::uint64_t>
HTTP2ClientConnection::sendPingOn(std::shared_ptr<HTTP2ClientConnection> self, std::vector<std::uint8_t> data) {
    co_return co_await awaitCCompletion<std::uint64_t>([&](void *userData) {
        tazu_byte_cursor opaque = cursorOver(data);
        // An empty payload goes to C as a null pointer, not as a cursor of length zero.
        return tazu_http2_connection_ping(
            self->rawValue(), data.empty() ? nullptr : &opaque, onPingAcknowledged, userData);
    });
}

void HTTP2ClientConnection::sendGoAway(
    HTTP2Error error, bool allowMoreStreams, const std::vector<std::uint8_t> &debugData) {
    tazu_byte_cursor debug = cursorOver(debugData);
    tazu_http2_connection_send_goaway(rawValue(), runtimekit::rawValue(error), allowMoreStreams, &debug);
}

} // namespace runtimekit
