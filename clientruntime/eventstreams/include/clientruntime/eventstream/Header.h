#pragma once

#include "clientruntime/eventstream/HeaderValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime::eventstream {

// One header of an event-stream message (not the HTTP Header of clientruntime).
struct Header {
    std::string name;
    HeaderValue value;

    friend bool operator==(const Header &, const Header &) = default;
};

// The value of the first header whose name equals |name| exactly; none when there is none.
[[nodiscard]] std::optional<HeaderValue> value(const std::vector<Header> &headers, std::string_view name);

} // namespace clientruntime::eventstream
