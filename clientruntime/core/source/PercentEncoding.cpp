/*
 * Tells whether a text is already percent-encoded, and encodes plain text for a path or a query.
 * URIBuilder uses the test to choose between keeping a part's escapes and encoding the part whole.
 */
#include "clientruntime/PercentEncoding.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/UrlComponents.h"

namespace clientruntime {

using platform::foundation::percentEncode;
using platform::foundation::UrlComponent;

bool isPercentEncoded(std::string_view text) {
    // Without a "%" the decoded text is the text itself.
    if (text.find('%') == std::string_view::npos) {
        return false;
    }
    const std::optional<std::string> decoded = platform::foundation::percentDecode(text);
    // All three must hold: "a%20b" passes, but "%FF" does not, since the byte it stands for is not
    // valid UTF-8.
    return decoded && *decoded != text && platform::foundation::isValidUtf8(*decoded);
}

std::string percentEncodePathIncludingSemicolon(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t semicolon = std::min(text.find(';', start), text.size());
        // The pieces are encoded apart from the "%3B" between them, whose percent sign would
        // otherwise become "%25": "a;b" gives "a%3Bb".
        out += percentEncode(text.substr(start, semicolon - start), UrlComponent::path);
        if (semicolon == text.size()) {
            break;
        }
        out += "%3B";
        start = semicolon + 1;
    }
    return out;
}

std::string percentEncodeQuery(std::string_view text) {
    return percentEncode(text, UrlComponent::query);
}

} // namespace clientruntime
