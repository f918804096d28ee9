/*
 * Gives a missing required value a fixed description, other cases their message.
 */
#include "clientruntime/ReaderError.h"

namespace clientruntime {

std::string ReaderError::description() const {
    return case_ == Case::requiredValueNotPresent ? "A required value was not present." : message_;
}

} // namespace clientruntime
