// libFuzzer target: the portal's endpoint texts either give connection data with a host and both ports, or fail with
// the parser's error (or the base64 error for a path that is not UTF-8); the masked error text keeps no query.
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelEndpointParserError.h"

#include "platform/foundation/Base64Error.h"
#include "platform/foundation/UrlExtensions.h"

#include <cstdint>
#include <string>
#include <string_view>

// The first byte chooses the transport; the rest is the web-socket URL, a line break and the QUIC URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace services;
    if (size == 0) {
        return 0;
    }
    const TransportType transport = (data[0] & 1) != 0 ? TransportType::UDP : TransportType::TCP;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::size_t split = rest.find('\n');
    const std::string endPoint(rest.substr(0, split));
    const std::string quic(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));

    for (const std::string &text : {endPoint, quic}) {
        std::string masked = platform::foundation::maskedUrl(text);
        if (text.find('?') != std::string::npos && !masked.ends_with("?xxx")) {
            __builtin_trap();
        }
    }
    QuorvelEndpointParser parser;
    try {
        PreSessionData out = parser.parsePreSessionData(endPoint, transport, quic);
        if (out.host.empty() || out.port == 0 || out.webPort == 0 || out.sessionID.size() > size ||
            out.webUrlPath.starts_with('/') || out.webUrlPath.ends_with('/')) {
            __builtin_trap();
        }
    } catch (const QuorvelEndpointParserError &e) {
        // Every query is cut at its "?": what follows any "?" in the masked text is "xxx".
        const std::string masked = e.maskedDescription();
        for (std::size_t at = masked.find('?'); at != std::string::npos; at = masked.find('?', at + 1)) {
            if (masked.compare(at + 1, 3, "xxx") != 0) {
                __builtin_trap();
            }
        }
    } catch (const platform::foundation::Base64Error &) {
    }
    return 0;
}
