#pragma once

#include "protocols/DEKeyHandler.h"
#include "protocols/MacOSScanCodeKeyboardHandler.h"
#include "protocols/UKKeyHandler.h"

#include <memory>

namespace protocols::guitests {

// Which layout's fix the scan-code handler applies now.
enum class Current { none, british, german };

inline Current currentHandler(const MacOSScanCodeKeyboardHandler &handler) {
    const auto &current = handler.windowsKeyboardAdapter().currentKeyboardHandler();
    if (std::dynamic_pointer_cast<UKKeyHandler>(current)) {
        return Current::british;
    }
    if (std::dynamic_pointer_cast<DEKeyHandler>(current)) {
        return Current::german;
    }
    return Current::none;
}

} // namespace protocols::guitests
