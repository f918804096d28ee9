#pragma once

#include "protocols/IMacOSKeyboardEventHandler.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/WindowsKeyboardAdapter.h"

#include "platform/logging/Logger.h"
#include "platform/ui/KeyboardInputSource.h"

#include <memory>

namespace protocols {

// Turns a macOS key code into the PC scan code of the key map, applies the layout fix of the selected input source
// and sends it with the key's extended flag through the adapter's scan-code press or release. A code without an
// entry is logged as a warning and not sent. Modifier keys are ordinary keys here: nothing is synthesised or
// suppressed. Main thread only.
class MacOSScanCodeKeyboardHandler final : public IMacOSKeyboardEventHandler {
public:
    // On the X11 display's input source and the default logger.
    explicit MacOSScanCodeKeyboardHandler(std::shared_ptr<ProtocolAdapter> protocolAdapter);
    MacOSScanCodeKeyboardHandler(
        std::shared_ptr<ProtocolAdapter> protocolAdapter,
        std::shared_ptr<platform::ui::KeyboardInputSource> inputSource,
        platform::logging::Logger logger);

    [[nodiscard]] std::shared_ptr<ProtocolAdapter> protocolAdapter() const override { return protocolAdapter_; }
    void sendMacKeyCodeDown(std::uint16_t keycode, std::uint64_t flagModifier) override;
    void sendMacKeyCodeUp(std::uint16_t keycode, std::uint64_t flagModifier) override;

    [[nodiscard]] const WindowsKeyboardAdapter &windowsKeyboardAdapter() const { return windowsKeyboardAdapter_; }

private:
    void send(std::uint16_t keycode, std::uint64_t flagModifier, bool down);

    platform::logging::Logger logger_;
    std::shared_ptr<ProtocolAdapter> protocolAdapter_;
    WindowsKeyboardAdapter windowsKeyboardAdapter_;
};

} // namespace protocols
