#include "protocols/DEKeyHandler.h"

#include "protocols/FlagMasks.h"
#include "protocols/WindowsScanCodes.h"

namespace protocols {

DEKeyHandler::DEKeyHandler() {
    inputMethods = {
        "com.apple.keylayout.German", "com.apple.keylayout.German-DIN-2137", "com.apple.keylayout.ABC-QWERTZ"};
}

std::uint32_t DEKeyHandler::remap(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const {
    if (windowsScanCode == WindowsScanCodes::Tilde) {
        return WindowsScanCodes::EuBackslash;
    }
    if (windowsScanCode == WindowsScanCodes::EuBackslash) {
        return WindowsScanCodes::Tilde;
    }
    if (windowsScanCode == WindowsScanCodes::L && FlagMasks::isHeld(flagModifier, FlagMasks::RightAlt)) {
        return WindowsScanCodes::Q;
    }
    return windowsScanCode;
}

} // namespace protocols
