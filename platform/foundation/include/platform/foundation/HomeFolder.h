#pragma once

#include "platform/core/HomeFolder.h"

namespace platform::foundation {

// The program's own data folder; one definition for every layer.
using platform::core::homeFolder;
using platform::core::userHomeFolder;

} // namespace platform::foundation
