#pragma once

#include "platform/core/Color.h"

namespace platform::ui {

using Color = platform::core::Color;

} // namespace platform::ui
