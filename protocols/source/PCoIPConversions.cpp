/*
 * Translates between the adapter's own types and the structures and enumerations of the PCoIP
 * client library, keeping no state. On the way out it turns log levels, the connection
 * configuration, display layouts and rotations into what the library takes; on the way back it
 * turns rotations, connection states and disconnect causes into the program's values. A layout
 * that cannot be expressed raises ProtocolAdapterError, while unknown incoming values fall back to
 * a default.
 */
#include "protocols/PCoIPConversions.h"

#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/ProtocolAdapterError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace protocols {

namespace {

// Copies at most N - 1 bytes and writes no terminator, so the field must be zeroed beforehand:
// into an 8-byte field, a 10-character text leaves 7 characters and the zero already there.
template <std::size_t N> void copyCut(char (&field)[N], const std::string &text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

PCoIPEventLevel pcoipEventLevel(platform::logging::Level level) {
    using platform::logging::Level;
    switch (level) {
        // Seven levels fold into five: notice goes out as trace and warning as info.
        case Level::trace:
        case Level::notice:
            return PCOIP_EVENT_LEVEL_TRACE;
        case Level::debug:
            return PCOIP_EVENT_LEVEL_DEBUG;
        case Level::info:
        case Level::warning:
            return PCOIP_EVENT_LEVEL_INFO;
        case Level::error:
            return PCOIP_EVENT_LEVEL_ERROR;
        case Level::critical:
            return PCOIP_EVENT_LEVEL_CRITICAL;
    }
    return PCOIP_EVENT_LEVEL_INFO;
}

sPCOIP_CLIENT_CONNECT_PARAMS toPcoipConnectParams(const PCoIPProtocolConfiguration &configuration) {
    sPCOIP_CLIENT_CONNECT_PARAMS params;
    // Zeroing comes first because copyCut relies on it for the terminators, and it leaves the sni
    // field empty when none is configured.
    std::memset(&params, 0, sizeof params);
    copyCut(params.ip, configuration.ip());
    copyCut(params.host, configuration.host());
    copyCut(params.sni, configuration.sni().value_or(std::string()));
    copyCut(params.port, std::to_string(configuration.port()));
    copyCut(params.session_id, configuration.sessionTarget()->sessionId());
    copyCut(params.connection_tag, configuration.sessionTarget()->connectionTag());
    return params;
}

// An empty layout passes and gives an empty list; requestNewLayout refuses that case itself. The
// settings keep the order of the heads, so index i means the same display in both.
std::vector<sPCOIP_CLIENT_DISPLAY_SETTING> toPcoipDislplaySettings(const DisplayLayout &layout) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
    // What the library takes, checked here so that a layout it would refuse fails the request on the caller's thread
    // instead of leaving the viewer waiting for a topology that never comes.
    constexpr std::uint32_t kMaxHeadSize = 16384;
    if (layout.heads.size() > PCOIP_MAX_DISPLAYS) {
        throw ProtocolAdapterError::requestToplogyFailed(
            "a layout of " + std::to_string(layout.heads.size()) + " displays is more than PCoIP's " +
            std::to_string(PCOIP_MAX_DISPLAYS));
    }
    std::vector<sPCOIP_CLIENT_DISPLAY_SETTING> settings;
    settings.reserve(layout.heads.size());
    std::uint64_t pixels = 0;
    for (const auto &head : layout.heads) {
        // Positions are unsigned here and signed in the library, so anything above 2147483647
        // would not survive the casts below.
        if (head->x > kMax || head->y > kMax || head->width > kMax || head->height > kMax) {
            throw ProtocolAdapterError::requestToplogyFailed(
                "the display head " + head->toString() + " lies outside what PCoIP can describe");
        }
        if (head->width < 1 || head->width > kMaxHeadSize || head->height < 1 || head->height > kMaxHeadSize) {
            throw ProtocolAdapterError::requestToplogyFailed(
                "the display head " + head->toString() + " is not 1 to 16384 pixels wide and high");
        }
        // Summed in 64 bits: a head of 16384 x 16384 is 268435456 pixels, and sixteen of those
        // already overflow 32 bits.
        pixels += std::uint64_t{head->width} * head->height;
        sPCOIP_CLIENT_DISPLAY_SETTING s{};
        s.topology.x = static_cast<std::int32_t>(head->x);
        s.topology.y = static_cast<std::int32_t>(head->y);
        s.topology.w = static_cast<std::int32_t>(head->width);
        s.topology.h = static_cast<std::int32_t>(head->height);
        settings.push_back(s);
    }
    if (pixels > PCOIP_MAX_FRAME_PIXELS) {
        throw ProtocolAdapterError::requestToplogyFailed(
            "a layout of " + std::to_string(pixels) + " pixels is more than PCoIP's frames hold (" +
            std::to_string(PCOIP_MAX_FRAME_PIXELS) + ")");
    }
    return settings;
}

PCoIPClientDisplayRotation toPcoipDisplayRotation(ScreenRotation rotation) {
    // A plain cast, right only while ScreenRotation and the library number their rotations alike.
    return static_cast<PCoIPClientDisplayRotation>(rawValue(rotation));
}

ScreenRotation toScreenRotation(PCoIPClientDisplayRotation rotation) {
    // A value above 3 is read as no rotation, so an unknown number never travels further as a
    // ScreenRotation.
    return rotation <= 3 ? static_cast<ScreenRotation>(rotation) : ScreenRotation::Degree0;
}

std::string_view connectStateName(PCoIPClientConnectState state) {
    switch (state) {
        case PCOIP_CONNECT_STATE_UNCONNECTED:
            return "UNCONNECTED";
        case PCOIP_CONNECT_STATE_CONNECTED:
            return "CONNECTED";
        case PCOIP_CONNECT_STATE_CONGESTED:
            return "CONGESTED";
        case PCOIP_CONNECT_STATE_RECONNECTING:
            return "RECONNECTING";
        case PCOIP_CONNECT_STATE_DISCONNECTING:
            return "DISCONNECTING";
        default:
            return "UNKNOWN";
    }
}

// Several causes share one code, for example 0x104 and 0x302 both give DisconnectByOwner, so the
// raw cause is kept next to the code. A cause not listed gives None and can still be told apart by
// that number.
std::shared_ptr<ProtocolDisconnectReason> toPrococolDisconnectReason(ePCOIP_DISCONNECT_CAUSE cause) {
    ProtocolDisconnectReasonCode code = ProtocolDisconnectReasonCode::None;
    switch (cause) {
        case 0x100:
            code = ProtocolDisconnectReasonCode::InternalServerError;
            break;
        case 0x101:
        case 0x201:
        case 0x404:
            code = ProtocolDisconnectReasonCode::GenericError;
            break;
        case 0x102:
            code = ProtocolDisconnectReasonCode::IdleTimeoutExpired;
            break;
        case 0x104:
        case 0x302:
            code = ProtocolDisconnectReasonCode::DisconnectByOwner;
            break;
        case 0x105:
            code = ProtocolDisconnectReasonCode::Evicted;
            break;
        case 0x400:
        case 0x401:
        case 0x402:
        case 0x403:
            code = ProtocolDisconnectReasonCode::ProtocolError;
            break;
        case 0x405:
        case 0x407:
            code = ProtocolDisconnectReasonCode::AccessRejected;
            break;
        default:
            break;
    }
    return std::make_shared<ProtocolDisconnectReason>(code, cause);
}

} // namespace protocols
