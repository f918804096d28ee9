#pragma once

#include <string_view>

struct tazu_string;

namespace runtimekit {

// An owned C string object holding a copy of a text's UTF-8 bytes, for the C operations that take their text as a
// string object (host names, profile names) rather than as a byte range. Keep it until that call has returned.
class TAZUString {
public:
    explicit TAZUString(std::string_view text);
    ~TAZUString();
    TAZUString(const TAZUString &) = delete;
    TAZUString &operator=(const TAZUString &) = delete;

    [[nodiscard]] tazu_string *rawValue() const { return rawValue_; }

private:
    tazu_string *rawValue_;
};

} // namespace runtimekit
