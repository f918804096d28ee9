#pragma once

#include <cstdint>

namespace protocols {

// A layout fix: the scan code to send for a scan code and the event's modifier flags. Handlers compare by
// identity.
class KeyHandler {
public:
    virtual ~KeyHandler() = default;

    [[nodiscard]] virtual std::uint32_t remap(std::uint32_t windowsScanCode, std::uint64_t flagModifier) const = 0;
};

} // namespace protocols
