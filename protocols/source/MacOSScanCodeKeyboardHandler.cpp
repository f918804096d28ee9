#include "protocols/MacOSScanCodeKeyboardHandler.h"

#include "protocols/MacOSKeyboardMap.h"

#include "platform/logging/LogManager.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

namespace protocols {

MacOSScanCodeKeyboardHandler::MacOSScanCodeKeyboardHandler(std::shared_ptr<ProtocolAdapter> protocolAdapter)
    : MacOSScanCodeKeyboardHandler(
          std::move(protocolAdapter), platform::ui::xkb::systemKeyboardInputSource(), platform::logging::getLogger()) {}

MacOSScanCodeKeyboardHandler::MacOSScanCodeKeyboardHandler(
    std::shared_ptr<ProtocolAdapter> protocolAdapter,
    std::shared_ptr<platform::ui::KeyboardInputSource> inputSource,
    platform::logging::Logger logger)
    : logger_(std::move(logger)), protocolAdapter_(std::move(protocolAdapter)),
      windowsKeyboardAdapter_(std::move(inputSource)) {}

void MacOSScanCodeKeyboardHandler::sendMacKeyCodeDown(std::uint16_t keycode, std::uint64_t flagModifier) {
    send(keycode, flagModifier, true);
}

void MacOSScanCodeKeyboardHandler::sendMacKeyCodeUp(std::uint16_t keycode, std::uint64_t flagModifier) {
    send(keycode, flagModifier, false);
}

void MacOSScanCodeKeyboardHandler::send(std::uint16_t keycode, std::uint64_t flagModifier, bool down) {
    if (!MacOSKeyboardMap::exists(keycode)) {
        logger_.log(
            platform::logging::Level::warning,
            [&] {
                return "Keycode: " + std::to_string(keycode) + " does not exist, hence is not sent to protocol " +
                       (down ? "scanCodeDown" : "scanCodeUp");
            },
            platform::logging::SourceLocation{__FILE__, down ? "sendMacKeyCodeDown" : "sendMacKeyCodeUp", __LINE__});
        return;
    }
    const bool extended = MacOSKeyboardMap::isExtended(keycode);
    auto scanCode = MacOSKeyboardMap::get(keycode);
    if (!scanCode) {
        return;
    }
    auto remapped = windowsKeyboardAdapter_.remapWindowsLayoutKey(*scanCode, flagModifier);
    if (!remapped || !protocolAdapter_) {
        return;
    }
    if (down) {
        protocolAdapter_->scanCodeDown(*remapped, extended);
    } else {
        protocolAdapter_->scanCodeUp(*remapped, extended);
    }
}

} // namespace protocols
