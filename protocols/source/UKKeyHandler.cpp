#include "protocols/UKKeyHandler.h"

#include "protocols/WindowsScanCodes.h"

namespace protocols {

UKKeyHandler::UKKeyHandler() {
    inputMethods = {"com.apple.keylayout.British"};
}

std::uint32_t UKKeyHandler::remap(std::uint32_t windowsScanCode, std::uint64_t) const {
    if (windowsScanCode == WindowsScanCodes::Tilde) {
        return WindowsScanCodes::EuBackslash;
    }
    if (windowsScanCode == WindowsScanCodes::EuBackslash) {
        return WindowsScanCodes::Tilde;
    }
    return windowsScanCode;
}

} // namespace protocols
