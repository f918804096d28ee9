#include "HeaderNames.h"

#include "platform/foundation/Text.h"

namespace clientruntime::detail {

HeaderNameMatcher::HeaderNameMatcher(std::string_view name) : name_(name), ascii_(!hasNonAscii(name)) {}

const std::string &HeaderNameMatcher::folded() const {
    if (!folded_) {
        folded_ = platform::foundation::lowercased(name_);
    }
    return *folded_;
}

bool HeaderNameMatcher::matchesFolded(std::string_view other) const {
    return platform::foundation::lowercased(other) == folded();
}

} // namespace clientruntime::detail
