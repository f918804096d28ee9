/*
 * Keeps description()'s text in the object, so what()'s pointer outlives the call.
 */
#include "platform/core/Error.h"

namespace platform::core {

const char *Error::what() const noexcept {
    try {
        what_ = description();
    } catch (...) {
        return "platform::core::Error";
    }
    return what_.c_str();
}

} // namespace platform::core
