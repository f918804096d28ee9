// libFuzzer target: the text of a parsed URL parses to the same text again, and resolving never crashes.
#include "platform/foundation/Url.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::foundation;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto url = Url::parse(text);
    if (!url) {
        return 0;
    }
    auto again = Url::parse(url->absoluteString());
    if (!again || again->absoluteString() != url->absoluteString()) {
        std::abort();
    }
    (void)url->components().queryItems();
    static const auto base = Url::parse("http://a/b/c/d;p?q");
    auto resolved = base->resolve(text);
    if (resolved && !Url::parse(resolved->absoluteString())) {
        std::abort();
    }
    return 0;
}
