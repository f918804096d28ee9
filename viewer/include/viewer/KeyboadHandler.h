#pragma once

#include "viewer/IKeyboadHandler.h"

#include "protocols/LockKeyStates.h"

#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace protocols {
class IMacOSKeyboardEventHandler;
class ProtocolKeyboardLockKeySyncAdapter;
} // namespace protocols

namespace viewer {

class IViewerManager;

// Turns a streaming window's key events (macOS key codes and modifier flags with their left and right bits) into
// key presses for the protocol layer's keyboard handler: modifiers from the flag changes alone, Command as Control
// when the user asked for it, the keypad's navigation keys while Num Lock is off, the remote Caps Lock kept in step
// with the local one, and two local shortcuts (Command or Control with Option and Return toggles full screen on all
// monitors; with F12 it ends the stream). Main thread only; the adapter's lock-key report may come from any thread.
class KeyboadHandler final : public IKeyboadHandler, public std::enable_shared_from_this<KeyboadHandler> {
public:
    // The viewer manager is held weakly: it owns the handler.
    [[nodiscard]] static std::shared_ptr<KeyboadHandler> create(
        std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
        const std::shared_ptr<IViewerManager> &viewerManager,
        platform::logging::Logger logger);
    [[nodiscard]] static std::shared_ptr<KeyboadHandler> create(
        std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
        const std::shared_ptr<IViewerManager> &viewerManager);

    void onGotFocusEvent() override;
    void onLostFocusEvent() override {}
    void onKeyDown(const platform::ui::KeyEvent &event) override;
    void onKeyUp(const platform::ui::KeyEvent &event) override;
    void upressModifierOnFocus() override;
    void flagsChanged(std::uint64_t modifierFlags) override;
    void sendCtrlAltDelete() override;

    [[nodiscard]] std::uint16_t translateKeypadKey(std::uint16_t keyCode) const;
    [[nodiscard]] std::uint64_t remapCmdToCtrl(std::uint64_t flags) const;
    [[nodiscard]] bool isCmdToCtrlEnabled() const;
    void releaseAllModifierKeys();
    void syncCapsLock(std::uint64_t modifierFlags);

    [[nodiscard]] const protocols::LockKeyStates &lockKeyStates() const { return lockKeyStates_; }

private:
    struct ModifierKeyState {
        std::uint64_t mask;
        std::uint16_t keyCode;
        std::string description;
        bool isPressed = false;
    };

    KeyboadHandler(
        std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
        const std::shared_ptr<IViewerManager> &viewerManager,
        platform::logging::Logger logger);
    void sendKeyDown(std::uint16_t keyCode, std::uint64_t modifierFlags);
    void toggleLockOf(std::uint16_t sentCode);

    std::weak_ptr<IViewerManager> viewerManger_;
    std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler_;
    std::shared_ptr<protocols::ProtocolKeyboardLockKeySyncAdapter> keyboardLockKeySyncAdapter_;
    protocols::LockKeyStates lockKeyStates_;
    // Left Alt, right Alt, left Shift, right Shift, left Command, right Command, left Control, right Control.
    std::vector<ModifierKeyState> combinations_;
    platform::logging::Logger logger_;
};

} // namespace viewer
