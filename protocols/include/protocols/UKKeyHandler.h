#pragma once

#include "protocols/BaseKeyHandler.h"

namespace protocols {

// British layout ("com.apple.keylayout.British"): Tilde and EuBackslash swap places; every other code passes.
class UKKeyHandler final : public BaseKeyHandler {
public:
    UKKeyHandler();

    [[nodiscard]] std::uint32_t remap(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const override;
};

} // namespace protocols
