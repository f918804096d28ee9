#pragma once

#include <cstdint>
#include <memory>

namespace protocols {

class ProtocolAdapter;

// The protocol layer's keyboard entry: one macOS key event becomes one scan-code press or release.
class IMacOSKeyboardEventHandler {
public:
    virtual ~IMacOSKeyboardEventHandler() = default;

    [[nodiscard]] virtual std::shared_ptr<ProtocolAdapter> protocolAdapter() const = 0;
    virtual void sendMacKeyCodeDown(std::uint16_t keycode, std::uint64_t flagModifier) = 0;
    virtual void sendMacKeyCodeUp(std::uint16_t keycode, std::uint64_t flagModifier) = 0;
};

} // namespace protocols
