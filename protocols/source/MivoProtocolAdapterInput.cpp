// MivoProtocolAdapter: keyboard shortcuts, key modes, relative mouse mode and the keyboard and mouse operations.

#include "protocols/MivoProtocolAdapter.h"

#include "MivoAdapterText.h"

#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Pointer.h"

namespace protocols {

using namespace mivotext;
using platform::mivo::Client;
using platform::mivo::MivoError;

namespace {

constexpr ProtocolShortcutType kShortcutOrder[] = {
    ProtocolShortcutType::ControlAltShift,
    ProtocolShortcutType::ControlAlt,
    ProtocolShortcutType::ControlShift,
    ProtocolShortcutType::ShiftAlt};

platform::mivo::Shortcut libraryShortcut(ProtocolShortcutType type, const std::string &key) {
    platform::mivo::Shortcut shortcut;
    for (auto &name : keyItemNames(type, key)) {
        shortcut.items.push_back({std::move(name), 4});
    }
    return shortcut;
}

void callShortcutDelegate(
    ProtocolKeyboardShortcutDelegate &delegate, ProtocolShortcutType type, const std::string &key) {
    switch (type) {
        case ProtocolShortcutType::ControlAltShift:
            delegate.onControlAltShiftAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ControlAlt:
            delegate.onControlAltAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ControlShift:
            delegate.onControlShiftAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ShiftAlt:
            delegate.onShiftAltAndKeyShortcut(key);
            break;
    }
}

} // namespace

void MivoProtocolAdapter::RegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client) {
    if (shortcutsMap_.empty()) {
        return;
    }
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    for (const auto type : kShortcutOrder) {
        const auto entry = shortcutsMap_.find(type);
        if (entry == shortcutsMap_.end()) {
            continue;
        }
        for (const auto &key : entry->second) {
            (void)client->keyboard().registerShortcut(libraryShortcut(type, key), [weak, weakClient, type, key] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                // A client released or replaced still holds its registrations until the library drops them: its
                // presses are not this session's.
                if (!self->isCurrentClient(weakClient)) {
                    QLOG_INFO(self->logger_, logPrefix(type) + key + " shortcut of a replaced Mivo client ignored");
                    return;
                }
                QLOG_DEBUG(self->logger_, logPrefix(type) + key + " shortcut pressed");
                if (auto delegate = self->keyboardShortcutDelegate_.lock()) {
                    callShortcutDelegate(*delegate, type, key);
                }
            });
            QLOG_DEBUG(logger_, logPrefix(type) + key + " shortcut registered");
        }
    }
}

void MivoProtocolAdapter::UnRegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client) {
    if (shortcutsMap_.empty()) {
        return;
    }
    for (const auto type : kShortcutOrder) {
        const auto entry = shortcutsMap_.find(type);
        if (entry == shortcutsMap_.end()) {
            continue;
        }
        for (const auto &key : entry->second) {
            (void)client->keyboard().unregisterShortcut(libraryShortcut(type, key));
            QLOG_DEBUG(logger_, logPrefix(type) + key + " shortcut unregistered");
        }
    }
}

bool MivoProtocolAdapter::triggerShortcut(ProtocolShortcutType type, const std::string &key) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot trigger shortcut " + std::string(description(type)) + "+" + key);
        return false;
    }
    (void)client->keyboard().triggerShortcut(libraryShortcut(type, key));
    return true;
}

// -- gateway token -----------------------------------------------------------------------------------------------

bool MivoProtocolAdapter::triggerRelativeMouseMode() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil when triggerRelativeMouseMode called.");
        return false;
    }
    auto &pointer = client->pointer();
    if (!pointer.supportsRelativePosition()) {
        QLOG_WARNING(logger_, "Relative mouse positioning is not supported by MIVO.");
        return false;
    }
    const bool old = pointer.prefersRelativePosition();
    pointer.setPrefersRelativePosition(!old);
    QLOG_INFO(
        logger_, "Changed the pointer prefersRelativePosition from " + boolText(old) + " to " + boolText(!old) + ".");
    return true;
}

bool MivoProtocolAdapter::isRelativeMouseModeActive() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil when isRelativeMouseActive called.");
        return false;
    }
    return client->pointer().relativePositionActive();
}

bool MivoProtocolAdapter::setCommandKeyMode(bool asCtrlKey) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot set Command key mode");
        return false;
    }
    client->keyboard().setCommandKeyMode(asCtrlKey ? 0 : 1);
    std::lock_guard lock(mutex_);
    isCommandToControlEnabled_ = asCtrlKey;
    return true;
}

bool MivoProtocolAdapter::setOptionKeyMode(bool asAltKey) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot set Option key mode");
        return false;
    }
    client->keyboard().setOptionKeyMode(asAltKey ? 0 : 1);
    std::lock_guard lock(mutex_);
    isOptionToAltEnabled_ = asAltKey;
    return true;
}

bool MivoProtocolAdapter::isCommandToControlEnabled() {
    std::lock_guard lock(mutex_);
    return isCommandToControlEnabled_;
}

bool MivoProtocolAdapter::isOptionToAltEnabled() {
    std::lock_guard lock(mutex_);
    return isOptionToAltEnabled_;
}

// -- custom channels -----------------------------------------------------------------------------------------------

// Keys go to the session through the library's keyboard on the frame surfaces (see the header).
void MivoProtocolAdapter::scanCodeDown(std::uint32_t, bool) {}
void MivoProtocolAdapter::scanCodeUp(std::uint32_t, bool) {}
void MivoProtocolAdapter::virtualKeyCodeDown(std::uint32_t) {}
void MivoProtocolAdapter::virtualKeyCodeUp(std::uint32_t) {}
void MivoProtocolAdapter::unicodeCharacterDown(const std::string &) {}
void MivoProtocolAdapter::unicodeCharacterUp(const std::string &) {}
void MivoProtocolAdapter::syncLockKeys(const LockKeyStates &, const LockKeyStates &) {}
void MivoProtocolAdapter::setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction) {}

bool MivoProtocolAdapter::isControlClickAsRightClickEnabled() const {
    auto delegate = keyboardShortcutDelegate_.lock();
    return delegate && delegate->isControlClickAsRightClickEnabled();
}

void MivoProtocolAdapter::sendMouseButtonEvent(
    const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) {}
void MivoProtocolAdapter::sendMouseMoveEvent(
    const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) {}

} // namespace protocols
