/*
 * Finishes the name comparisons that the inline check cannot settle. The byte-wise comparison
 * comes first, and lower-cased copies are made only when it meets text beyond ASCII. The matcher
 * keeps a view of the name, whose text must outlive it.
 */
#include "HeaderNames.h"

#include "platform/foundation/Text.h"

namespace clientruntime::detail {

HeaderNameMatcher::HeaderNameMatcher(std::string_view name) : name_(name), ascii_(!hasNonAscii(name)) {
    // A longer name leaves the words at zero. They are then not read, because matches() compares
    // the sizes first.
    if (ascii_ && name.size() <= 16) {
        const auto [first, last] = twoWords(name);
        lowered_ = {asciiLower(first), asciiLower(last)};
    }
}

const std::string &HeaderNameMatcher::folded() const {
    // Filled on first use without a lock, so one matcher must not be shared between threads.
    if (!folded_) {
        folded_ = platform::foundation::lowercased(name_);
    }
    return *folded_;
}

bool HeaderNameMatcher::matchesLongWay(std::string_view other) const {
    // The name is looked at once, when the matcher is made, rather than at every entry.
    if (ascii_ && name_.size() != other.size()) {
        return hasNonAscii(other) && matchesFolded(other);
    }
    switch (compareAscii(name_, other)) {
        case Verdict::equal:
            return true;
        case Verdict::different:
            return false;
        case Verdict::notAscii:
            break;
    }
    return matchesFolded(other);
}

bool HeaderNameMatcher::matchesFolded(std::string_view other) const {
    return platform::foundation::lowercased(other) == folded();
}

} // namespace clientruntime::detail
