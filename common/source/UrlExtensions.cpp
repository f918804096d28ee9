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

std::string maskedUrl(std::string_view url) {
    std::string_view head = url.substr(0, url.find('?'));
    bool hadQuery = head.size() < url.size();
    // Where a payload may begin: past "scheme:" and, after "//", past the authority (which holds the port).
    std::size_t from = 0;
    if (auto colon = head.find(':'); colon != std::string_view::npos) {
        from = colon + 1;
        if (head.substr(from).starts_with("//")) {
            auto slash = head.find('/', from + 2);
            from = slash == std::string_view::npos ? head.size() : slash;
        }
    }
    std::string out;
    auto last = head.rfind(':');
    if (last != std::string_view::npos && last + 1 >= from && last + 1 < head.size()) {
        out = std::string(head.substr(0, last + 1)) + "xxx";
    } else {
        out = std::string(head);
    }
    if (hadQuery) {
        out += "?xxx";
    }
    return out;
}

} // namespace common
