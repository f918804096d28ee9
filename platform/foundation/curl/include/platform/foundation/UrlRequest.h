#pragma once

#include "platform/foundation/Url.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::foundation {

// One HTTP request of a URL session.
struct UrlRequest {
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;

    explicit UrlRequest(Url url) : url(std::move(url)) {}

    Url url;
    std::string httpMethod = "GET";
    // In the order added; names are compared without regard to case.
    HeaderFields headerFields;
    std::optional<std::vector<std::uint8_t>> httpBody;
    // None: the session's time-out.
    std::optional<std::chrono::milliseconds> timeoutInterval;
    // Attach the stored cookies that match the URL and store the cookies the answer sets.
    bool httpShouldHandleCookies = true;

    // Appends |value| to the field |name| (", " between values), or adds the field.
    void addValue(std::string_view value, std::string_view name);
    // Replaces the field |name|, or adds it.
    void setValue(std::string_view value, std::string_view name);
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
};

} // namespace platform::foundation
