/*
 * Turns local key and modifier events into key codes for the remote session. Plain keys go through
 * onKeyDown() and onKeyUp(), while modifiers arrive as a set of flags that flagsChanged() compares
 * with the recorded state to work out presses and releases. The lock key states are shared by all
 * paths: they decide how keypad keys are translated and are kept in step with the remote side
 * through the protocol adapter. Objects are made with create(), which also connects the callback
 * for lock state updates.
 */
#include "viewer/KeyboadHandler.h"

#include "viewer/IViewerManager.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerError.h"

#include "platform/logging/LogManager.h"

#include "protocols/FlagMasks.h"
#include "protocols/IMacOSKeyboardEventHandler.h"
#include "protocols/MacKeyCodes.h"
#include "protocols/ProtocolAdapter.h"

#include "platform/async/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ModifierFlags.h"

#include <cstdio>

namespace viewer {

namespace {

using protocols::FlagMasks;
using protocols::MacKeyCodes;

constexpr std::uint64_t commandFlag = platform::ui::modifierCommand;
constexpr std::uint64_t controlFlag = platform::ui::modifierControl;
constexpr std::uint64_t optionFlag = platform::ui::modifierOption;
constexpr std::uint64_t capsLockFlag = platform::ui::modifierCapsLock;
constexpr std::uint16_t f12 = 111;
constexpr std::uint16_t forwardDelete = 117;
constexpr std::uint16_t keypadNavigationOffset = 256;

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t currentModifierFlags() {
    return platform::ui::Application::shared().currentModifierFlags();
}

} // namespace

// Construction takes two steps because the callback needs a weak_ptr, and that exists only once a
// shared_ptr owns the handler. The weak reference keeps the adapter's callback from holding the
// handler alive.
std::shared_ptr<KeyboadHandler> KeyboadHandler::create(
    std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
    const std::shared_ptr<IViewerManager> &viewerManager,
    platform::logging::Logger logger) {
    auto handler = std::shared_ptr<KeyboadHandler>(
        new KeyboadHandler(std::move(keyboardEventHandler), viewerManager, std::move(logger)));
    if (handler->keyboardLockKeySyncAdapter_) {
        std::weak_ptr<KeyboadHandler> weak = handler;
        handler->keyboardLockKeySyncAdapter_->setUpdateLockKeyStatesAction([weak](const protocols::LockKeyStates &s) {
            // The states are copied and applied on the main thread, and the handler is looked up
            // there, since it may be gone by the time this runs.
            platform::async::executeOnMainThread([weak, s] {
                if (auto self = weak.lock()) {
                    self->lockKeyStates_ = s;
                    // The reported states replace the record, then the local Caps Lock is applied
                    // on top, so the Mac's own keyboard decides that one.
                    self->syncCapsLock(currentModifierFlags());
                }
            });
        });
    }
    return handler;
}

std::shared_ptr<KeyboadHandler> KeyboadHandler::create(
    std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
    const std::shared_ptr<IViewerManager> &viewerManager) {
    return create(std::move(keyboardEventHandler), viewerManager, platform::logging::getLogger());
}

// The adapter is read from the member keyboardEventHandler_, as the parameter has already been
// moved from. This relies on that member being declared before keyboardLockKeySyncAdapter_.
KeyboadHandler::KeyboadHandler(
    std::shared_ptr<protocols::IMacOSKeyboardEventHandler> keyboardEventHandler,
    const std::shared_ptr<IViewerManager> &viewerManager,
    platform::logging::Logger logger)
    : viewerManger_(viewerManager), keyboardEventHandler_(std::move(keyboardEventHandler)),
      keyboardLockKeySyncAdapter_(keyboardEventHandler_ ? keyboardEventHandler_->protocolAdapter() : nullptr),
      combinations_{
          {FlagMasks::LeftAlt, MacKeyCodes::Option, "Left Alt"},
          {FlagMasks::RightAlt, MacKeyCodes::RightOption, "Right Alt"},
          {FlagMasks::LeftShift, MacKeyCodes::Shift, "Left Shift"},
          {FlagMasks::RightShift, MacKeyCodes::RightShift, "Right Shift"},
          {FlagMasks::LeftCommand, MacKeyCodes::Command, "Left Command"},
          {FlagMasks::RightCommand, MacKeyCodes::RightCommand, "Right Command"},
          {FlagMasks::LeftControl, MacKeyCodes::Control, "Left Control"},
          {FlagMasks::RightControl, MacKeyCodes::RightControl, "Right Control"},
      },
      logger_(std::move(logger)) {}

// Takes Caps Lock from the given flags and leaves the other lock states alone. The adapter gets
// both the new and the old states, so the record must not be overwritten before that call.
void KeyboadHandler::syncCapsLock(std::uint64_t modifierFlags) {
    auto next = lockKeyStates_;
    next.capsLock = (modifierFlags & capsLockFlag) != 0;
    if (keyboardLockKeySyncAdapter_) {
        keyboardLockKeySyncAdapter_->syncLockKeys(next, lockKeyStates_);
    }
    lockKeyStates_ = next;
}

// With Num Lock off, keypad keys act as navigation keys, marked by adding 256 to the code: keypad
// 0 goes from 82 to 338. With Num Lock on, or for other keys, the code is unchanged. Code 90 is
// absent because on macOS it is F20, not a keypad key.
std::uint16_t KeyboadHandler::translateKeypadKey(std::uint16_t keyCode) const {
    if (lockKeyStates_.numLock) {
        return keyCode;
    }
    switch (keyCode) {
        case 82: // keypad 0 to 7
        case 83:
        case 84:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
        case 91: // keypad 8 and 9
        case 92:
        case MacKeyCodes::KeypadDecimal:
            return static_cast<std::uint16_t>(keyCode + keypadNavigationOffset);
        default:
            return keyCode;
    }
}

// Follows the effect of a lock key just sent, so that later keypad keys are translated by the new
// state without waiting for an update from the remote side.
void KeyboadHandler::toggleLockOf(std::uint16_t sentCode) {
    if (sentCode == MacKeyCodes::CapsLock) {
        lockKeyStates_.capsLock = !lockKeyStates_.capsLock;
    } else if (sentCode == MacKeyCodes::KeypadClear) {
        lockKeyStates_.numLock = !lockKeyStates_.numLock;
    }
}

// The toggle comes last, so a key is translated by the state before its own press. After Keypad
// Clear turns Num Lock on, the next 82 is sent as 82 and no longer as 338.
void KeyboadHandler::sendKeyDown(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    const auto code = translateKeypadKey(keyCode);
    keyboardEventHandler_->sendMacKeyCodeDown(code, modifierFlags);
    toggleLockOf(code);
}

void KeyboadHandler::onKeyDown(const platform::ui::KeyEvent &event) {
    const std::uint64_t flags = event.modifierFlags;
    // Caps Lock is synced before the key is sent, so that a letter arrives in the right case.
    syncCapsLock(flags);
    // Option together with Command or Control makes Return and F12 local shortcuts. Their key
    // press is not sent on, even when the viewer manager no longer exists.
    if ((flags & (commandFlag | controlFlag)) != 0 && (flags & optionFlag) != 0) {
        auto manager = viewerManger_.lock();
        if (event.keyCode == MacKeyCodes::Return) {
            if (manager) {
                try {
                    manager->toggleFullscreenAllMonitors();
                } catch (const ViewerError &) {
                    // The shortcut has no one to report to.
                }
            }
            return;
        }
        if (event.keyCode == f12) {
            if (manager) {
                manager->confirmEndSession(false, true);
            }
            return;
        }
    }
    sendKeyDown(event.keyCode, flags);
}

void KeyboadHandler::onKeyUp(const platform::ui::KeyEvent &event) {
    keyboardEventHandler_->sendMacKeyCodeUp(translateKeypadKey(event.keyCode), event.modifierFlags);
}

// Falls back to false when the manager, its configuration or the user settings are absent, so
// Command stays Command.
bool KeyboadHandler::isCmdToCtrlEnabled() const {
    auto manager = viewerManger_.lock();
    auto configuration = manager ? manager->getViewerConfiguration() : nullptr;
    if (!configuration || !configuration->viewerUserSettings) {
        logger_.warning("isCmdToCtrlEnabled returned as false because viewerUserSettings is nil");
        return false;
    }
    return configuration->viewerUserSettings->KeyboardCommandKeyAsControlKeySetting;
}

// Replaces Command flags with Control flags of the same side if the user setting asks for it. With
// both Command keys held, only the left one becomes Control.
std::uint64_t KeyboadHandler::remapCmdToCtrl(std::uint64_t flags) const {
    if (!isCmdToCtrlEnabled()) {
        return flags;
    }
    if (FlagMasks::isHeld(flags, FlagMasks::LeftCommand)) {
        // The right Command key, when also held, keeps its Command flag and stays Command.
        const bool rightHeld = FlagMasks::isHeld(flags, FlagMasks::RightCommand);
        auto result = (flags & ~FlagMasks::LeftCommand) | FlagMasks::LeftControl;
        return rightHeld ? result | commandFlag : result;
    }
    if (FlagMasks::isHeld(flags, FlagMasks::RightCommand)) {
        return (flags & ~FlagMasks::RightCommand) | FlagMasks::RightControl;
    }
    return flags;
}

// Compares the flags with isPressed of each modifier and sends a key event just for the
// differences. If Left Shift is already down and Right Shift is added, one key press goes out, for
// Right Shift. Remapping comes first, so a remapped Command key is recorded and later released as
// Control.
void KeyboadHandler::flagsChanged(std::uint64_t modifierFlags) {
    logger_.trace(
        "Original flag changed modifiers: [" + std::to_string(modifierFlags) + ", " + hex(modifierFlags) + "]");
    const auto effective = remapCmdToCtrl(modifierFlags);
    logger_.trace("Effective flag changed modifiers: [" + std::to_string(effective) + ", " + hex(effective) + "]");
    for (auto &m : combinations_) {
        const bool held = FlagMasks::isHeld(effective, m.mask);
        if (held && !m.isPressed) {
            logger_.trace("Key " + m.description + " pressed");
            const auto code = translateKeypadKey(m.keyCode);
            keyboardEventHandler_->sendMacKeyCodeDown(code, 0);
            toggleLockOf(code);
            m.isPressed = true;
        } else if (!held && m.isPressed) {
            keyboardEventHandler_->sendMacKeyCodeUp(translateKeypadKey(m.keyCode), 0);
            m.isPressed = false;
        }
    }
    syncCapsLock(effective);
}

// Releases the modifiers recorded as pressed and clears the record, so a key still held is sent as
// a new press at the next flagsChanged().
void KeyboadHandler::upressModifierOnFocus() {
    for (auto &m : combinations_) {
        if (m.isPressed) {
            logger_.trace("Key " + m.description + " pressed, [" + hex(m.mask) + "]");
            keyboardEventHandler_->sendMacKeyCodeUp(translateKeypadKey(m.keyCode), 0);
            m.isPressed = false;
        }
    }
}

// Sends a release for all eight modifiers whatever the record says, and leaves isPressed
// untouched.
void KeyboadHandler::releaseAllModifierKeys() {
    for (std::uint16_t code :
         {MacKeyCodes::Option,
          MacKeyCodes::Control,
          MacKeyCodes::Shift,
          MacKeyCodes::Command,
          MacKeyCodes::RightOption,
          MacKeyCodes::RightControl,
          MacKeyCodes::RightShift,
          MacKeyCodes::RightCommand}) {
        keyboardEventHandler_->sendMacKeyCodeUp(code, 0);
    }
}

void KeyboadHandler::onGotFocusEvent() {
    logger_.debug("Got focus for key sync");
    releaseAllModifierKeys();
    // Caps Lock may have changed while another window had the focus, so the live flags are read
    // instead of waiting for an event.
    syncCapsLock(currentModifierFlags());
}

// Presses all three keys before releasing any, so that the remote side sees them held together. It
// calls sendKeyDown() directly, past the shortcut checks and the Caps Lock sync of onKeyDown().
void KeyboadHandler::sendCtrlAltDelete() {
    for (std::uint16_t code : {MacKeyCodes::Option, MacKeyCodes::Control, forwardDelete}) {
        sendKeyDown(code, 0);
    }
    for (std::uint16_t code : {MacKeyCodes::Option, MacKeyCodes::Control, forwardDelete}) {
        keyboardEventHandler_->sendMacKeyCodeUp(translateKeypadKey(code), 0);
    }
}

} // namespace viewer
