/*
 * Turns the optional settings into the list of id and value pairs that C takes, leaving out unset
 * ones, so that an object with nothing set gives an empty list.
 */
#include "runtimekit/HTTP2Settings.h"

namespace runtimekit {

std::vector<tazu_http2_setting> HTTP2Settings::cSettings() const {
    std::vector<tazu_http2_setting> settings;
    auto add = [&settings](tazu_http2_settings_id id, const std::optional<std::uint32_t> &value) {
        if (value) {
            settings.push_back(tazu_http2_setting{id, *value});
        }
    };
    add(TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE, headerTableSize);
    // A bool does not fit the helper above. A false still makes an entry, with value 0; only an
    // unset one is skipped.
    if (enablePush) {
        settings.push_back(tazu_http2_setting{TAZU_HTTP2_SETTINGS_ENABLE_PUSH, *enablePush ? 1u : 0u});
    }
    add(TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, maxConcurrentStreams);
    add(TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, initialWindowSize);
    add(TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE, maxFrameSize);
    add(TAZU_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, maxHeaderListSize);
    return settings;
}

} // namespace runtimekit
