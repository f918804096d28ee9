#pragma once

#include "protocols/BaseKeyHandler.h"

namespace protocols {

// German layouts ("com.apple.keylayout.German", "...German-DIN-2137", "...ABC-QWERTZ"): Tilde and EuBackslash swap
// places, and L becomes Q while the whole RightAlt mask is held (right Option with L is right Alt with Q on
// Windows); every other code passes.
class DEKeyHandler final : public BaseKeyHandler {
public:
    DEKeyHandler();

    [[nodiscard]] std::uint32_t remap(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const override;
};

} // namespace protocols
