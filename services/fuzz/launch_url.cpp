// libFuzzer target: a launch URL is classified without failing, and its payload decodes only to UTF-8 text whose
// standard base64 is the URL's last non-empty piece between colons (up to the unused bits of its last character).
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelSessionService.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace services;
    static QuorvelSessionService service(nullptr, std::make_shared<QuorvelEndpointParser>(), nullptr, nullptr);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    auto url = platform::foundation::Url::parse(text);
    if (!url) {
        return 0;
    }
    (void)service.getURLType(*url);
    auto decoded = service.decodeBase64Url(*url);
    if (!decoded) {
        return 0;
    }
    const std::string &absolute = url->absoluteString();
    std::string_view last(absolute);
    last = last.substr(0, last.find_last_not_of(':') + 1);
    last = last.substr(last.rfind(':') + 1);
    // Encoding the text again gives the piece, but for the unused bits of its last character, which a decoder may
    // take as they come.
    const std::string again = platform::foundation::toBase64(*decoded);
    const std::size_t lastData = again.find_last_not_of('=');
    if (!platform::foundation::isValidUtf8(*decoded) || again.size() != last.size() ||
        (lastData != std::string::npos &&
         (again.compare(0, lastData, last.substr(0, lastData)) != 0 ||
          again.compare(lastData + 1, std::string::npos, last.substr(lastData + 1)) != 0))) {
        __builtin_trap();
    }
    return 0;
}
