#pragma once

#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// The head of an HTTP answer: the URL that answered (after redirects), the status and the header fields in
// the order received (a field sent twice, such as "Set-Cookie", is there twice). Values are the bytes sent.
struct HttpUrlResponse {
    platform::foundation::Url url;
    int statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headerFields;
    // "HTTP/1.1" or "HTTP/2"; given by streamed tasks only.
    std::string httpVersion;

    // The first field named |name| (any case).
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;

    // The reason phrase of a status in lower case ("not found"); for an unlisted code the name of its class
    // ("client error"); the empty text outside 100 to 599.
    [[nodiscard]] static std::string localizedString(int statusCode);
};

} // namespace platform::net
