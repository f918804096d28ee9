#pragma once

#include <string>
#include <string_view>

namespace platform::web {

// |text| as a User-Agent header value of products and comments ("Name/1.0 (comment) Other/2"), which browser
// engines insist on: unchanged when it is one. Otherwise leading words that are no product are dropped ("ua: "), and
// the words from the first later one that is neither a product nor a comment go into one comment at the end
// ("MacClient/1.2 ClientID: x" gives "MacClient/1.2 (ClientID: x)"), parentheses inside it dropped. Empty when no
// word is a product.
[[nodiscard]] std::string headerSafeUserAgent(std::string_view text);

} // namespace platform::web
