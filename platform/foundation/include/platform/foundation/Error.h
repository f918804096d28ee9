#pragma once

#include "platform/core/Error.h"

namespace platform::foundation {

// Base of the typed failures of the foundation layer and of the layers above that derive from it; it adds
// nothing to the one error base.
class Error : public platform::core::Error {
public:
    ~Error() override = default;
};

} // namespace platform::foundation
