/*
 * Keeps the description in a member so the returned pointer outlives the call; a fixed text stands
 * in if building it throws.
 */
#include "platform/foundation/Error.h"

namespace platform::foundation {

const char *Error::what() const noexcept {
    try {
        what_ = description();
    } catch (...) {
        return "platform::foundation::Error";
    }
    return what_.c_str();
}

} // namespace platform::foundation
