#include "HeaderNames.h"

#include "platform/foundation/Text.h"

#include <algorithm>

namespace clientruntime::detail {

namespace {

constexpr unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

enum class Verdict { equal, different, notAscii };

// Where both names are ASCII up to the first difference, that difference is one of their lower-case forms too.
Verdict compareAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return isAscii(a) && isAscii(b) ? Verdict::different : Verdict::notAscii;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (((x | y) & 0x80) != 0) {
            return Verdict::notAscii;
        }
        if (x != y && asciiLower(x) != asciiLower(y)) {
            return Verdict::different;
        }
    }
    return Verdict::equal;
}

} // namespace

HeaderNameMatcher::HeaderNameMatcher(std::string_view name) : name_(name) {}

const std::string &HeaderNameMatcher::folded() const {
    if (!folded_) {
        folded_ = platform::foundation::lowercased(name_);
    }
    return *folded_;
}

bool HeaderNameMatcher::matches(std::string_view other) const {
    switch (compareAscii(name_, other)) {
        case Verdict::equal:
            return true;
        case Verdict::different:
            return false;
        case Verdict::notAscii:
            break;
    }
    return platform::foundation::lowercased(other) == folded();
}

} // namespace clientruntime::detail
