#include "common/UrlExtensions.h"

namespace common {

std::optional<std::string> queryParameterValue(const platform::foundation::Url &url, std::string_view name) {
    auto components = platform::foundation::UrlComponents::parse(url.absoluteString());
    if (!components) {
        return std::nullopt;
    }
    auto items = components->queryItems();
    if (!items) {
        return std::nullopt;
    }
    for (const auto &item : *items) {
        if (item.name == name) {
            return item.value;
        }
    }
    return std::nullopt;
}

} // namespace common
