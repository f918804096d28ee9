/*
 * Turns key events into scan code or Unicode messages on the session link, and runs local
 * shortcuts. handleKeyEvent is the main path: it tracks the held keys, picks out shortcuts,
 * applies the Command and Option modes and passes what remains to sendScan or sendText. mutex_
 * guards the modes, the shortcuts and the key sets, and is released before a handler runs or a
 * message goes out, because sendScan takes it again. sendScan records the keys sent as down, which
 * releaseAll later lifts.
 */
#include "platform/mivo/Keyboard.h"

#include "KeyNames.h"
#include "Log.h"
#include "SessionLink.h"

#include "platform/foundation/Text.h"
#include "platform/remoting/messages/Key.h"
#include "platform/remoting/messages/KeyUnicode.h"
#include "platform/ui/KeyCodeTable.h"

#include <algorithm>
#include <optional>

namespace platform::mivo {

namespace {

using platform::ui::KeyEvent;

constexpr std::uint16_t kLeftControl = 29;
constexpr std::uint16_t kRightControl = 97;
constexpr std::uint16_t kLeftAlt = 56;
constexpr std::uint16_t kRightAlt = 100;
constexpr std::uint16_t kRightMeta = 126;
constexpr std::uint16_t kCapsLock = 58;

// Whether a flagsChanged event of |code| presses it: its modifier flag is now set.
bool pressedByFlags(std::uint16_t code, std::uint32_t flags) {
    switch (detail::modifierOf(code)) {
        case detail::kControl:
            return (flags & platform::ui::modifierControl) != 0;
        case detail::kAlt:
            return (flags & platform::ui::modifierOption) != 0;
        case detail::kShift:
            return (flags & platform::ui::modifierShift) != 0;
        case detail::kWindows:
            return (flags & platform::ui::modifierCommand) != 0;
        default:
            return false;
    }
}

// The code points of UTF-8 text; malformed sequences (overlong ones included) are skipped.
std::vector<std::uint32_t> codePoints(const std::string &text) {
    std::vector<std::uint32_t> out;
    std::size_t at = 0;
    while (at < text.size()) {
        // The old position tells a skipped malformed sequence, where the decoder moved on, from a
        // decoder that did not move, which would loop forever.
        const std::size_t before = at;
        const std::optional<char32_t> scalar = platform::foundation::nextUtf8Scalar(text, at);
        if (scalar) {
            out.push_back(static_cast<std::uint32_t>(*scalar));
        } else if (at == before) {
            break; // a text too long for the decoder
        }
    }
    return out;
}

} // namespace

Keyboard::Keyboard(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

int Keyboard::commandKeyMode() const {
    std::lock_guard lock(mutex_);
    return commandKeyMode_;
}

void Keyboard::setCommandKeyMode(int mode) {
    std::lock_guard lock(mutex_);
    // Any nonzero mode is stored as 1. Mode 0 sends the Command keys as Control; mode 1 sends them
    // under their own codes.
    commandKeyMode_ = mode == 0 ? 0 : 1;
}

int Keyboard::optionKeyMode() const {
    std::lock_guard lock(mutex_);
    return optionKeyMode_;
}

void Keyboard::setOptionKeyMode(int mode) {
    std::lock_guard lock(mutex_);
    // Any nonzero mode is stored as 1, in which the Option keys are not sent and keys typed with
    // them go out as text.
    optionKeyMode_ = mode == 0 ? 0 : 1;
}

// Splits the names into modifiers and exactly one other key, and returns false for an unknown name
// or any other number of keys. Control and C give modifiers {29} and key 46; Control and Shift
// alone are refused.
bool Keyboard::registerShortcut(const Shortcut &shortcut, std::function<void()> handler) {
    Registered r{shortcut, {}, 0, std::move(handler)};
    unsigned keys = 0;
    for (const auto &item : shortcut.items) {
        const auto code = detail::evdevCodeOfName(item.name);
        if (!code) {
            return false;
        }
        if (detail::modifierOf(*code) != 0) {
            r.modifiers.push_back(*code);
        } else {
            r.key = *code;
            ++keys;
        }
    }
    if (keys != 1) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // Registering an equal shortcut again replaces its handler, so one press cannot match two
    // copies.
    std::erase_if(shortcuts_, [&](const Registered &s) { return s.shortcut == shortcut; });
    shortcuts_.push_back(std::move(r));
    return true;
}

bool Keyboard::unregisterShortcut(const Shortcut &shortcut) {
    std::lock_guard lock(mutex_);
    return std::erase_if(shortcuts_, [&](const Registered &s) { return s.shortcut == shortcut; }) > 0;
}

// Sends the shortcut to the server without running a local handler. It resolves all names before
// sending, so an unknown name leaves no key half pressed. The codes go straight to sendScan, so
// the Command and Option modes do not apply.
bool Keyboard::triggerShortcut(const Shortcut &shortcut) {
    std::vector<std::uint16_t> codes;
    for (const auto &item : shortcut.items) {
        const auto code = detail::evdevCodeOfName(item.name);
        if (!code) {
            return false;
        }
        codes.push_back(*code);
    }
    if (codes.empty() || !link_->connected()) {
        return false;
    }
    for (auto code : codes) {
        sendScan(code, true);
    }
    // Keys are lifted in reverse order, so modifiers named first stay down around the key.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        sendScan(*it, false);
    }
    return true;
}

void Keyboard::handleKeyEvent(const KeyEvent &event) {
    if (!event.evdevCode) {
        // Without a key code only the characters can be sent; a modifier change has none to offer.
        if (event.type != KeyEvent::Type::flagsChanged && !event.characters.empty()) {
            sendText(event.characters, event.type == KeyEvent::Type::keyDown);
        }
        return;
    }
    const auto code = *event.evdevCode;
    bool down = event.type == KeyEvent::Type::keyDown;
    if (event.type == KeyEvent::Type::flagsChanged) {
        // Each Caps Lock change is sent as a full press and release, so the key never stays in
        // sentDown_.
        if (code == kCapsLock) {
            sendScan(code, true);
            sendScan(code, false);
            return;
        }
        down = pressedByFlags(code, event.modifierFlags);
    }

    std::function<void()> shortcutHandler;
    std::uint16_t out = code;
    bool asText = false;
    {
        std::lock_guard lock(mutex_);
        if (down) {
            held_.insert(code);
            // Only the first press of a non-modifier key can start a shortcut; repeats do not run
            // the handler again.
            if (detail::modifierOf(code) == 0 && !event.isRepeat) {
                unsigned heldModifiers = 0;
                for (auto h : held_) {
                    heldModifiers |= detail::modifierOf(h);
                }
                for (const auto &s : shortcuts_) {
                    unsigned wanted = 0;
                    for (auto m : s.modifiers) {
                        wanted |= detail::modifierOf(m);
                    }
                    // The held classes must equal the wanted ones, so Control+Shift+C does not run
                    // a Control+C shortcut. Comparing classes, not codes, lets the right-hand
                    // modifier serve as well as the left.
                    if (s.key == code && wanted == heldModifiers) {
                        shortcutHandler = s.handler;
                        // Marks the key so that its repeats and its release are also kept from the
                        // server, which never saw the press.
                        swallowed_.insert(code);
                        break;
                    }
                }
            }
            if (swallowed_.contains(code) && !shortcutHandler) {
                return; // a repeat of a shortcut's key
            }
        } else {
            held_.erase(code);
            if (swallowed_.erase(code) > 0) {
                return;
            }
        }
        if (!shortcutHandler) {
            const auto modifier = detail::modifierOf(code);
            if (modifier == detail::kWindows && commandKeyMode_ == 0) {
                // The side is kept: right Command becomes right Control, and left Command becomes
                // left Control.
                out = code == kRightMeta ? kRightControl : kLeftControl;
            } else if (modifier == detail::kAlt && optionKeyMode_ == 1) {
                return; // the Option keys stay local in this mode
            } else if (
                modifier == 0 && optionKeyMode_ == 1 && !event.characters.empty() &&
                (held_.contains(kLeftAlt) || held_.contains(kRightAlt))) {
                // With Option held, the characters already carry its effect, so they are sent in
                // place of the scan code.
                asText = true;
            }
        }
    }
    if (shortcutHandler) {
        detail::log(LogLevel::debug, "keyboard shortcut pressed");
        // Runs without mutex_, so the handler may register or remove shortcuts.
        shortcutHandler();
        return;
    }
    if (asText) {
        sendText(event.characters, down);
        return;
    }
    sendScan(out, down);
}

void Keyboard::releaseAll() {
    std::vector<std::uint16_t> down;
    {
        std::lock_guard lock(mutex_);
        // Works from a copy, because each sendScan locks mutex_ and erases from sentDown_. The set
        // holds codes as they were sent, so a Command key sent as Control is lifted as Control.
        down.assign(sentDown_.begin(), sentDown_.end());
        held_.clear();
        swallowed_.clear();
    }
    for (auto code : down) {
        sendScan(code, false);
    }
}

void Keyboard::sendScan(std::uint16_t evdevCode, bool down) {
    const auto row = platform::ui::KeyCodeTable::find(evdevCode);
    if (!row) {
        return; // a key the table does not carry
    }
    platform::remoting::Key key;
    key.scanCode = row->scanCode;
    key.flags = static_cast<std::uint8_t>(
        (down ? platform::remoting::Key::kDown : 0) | (row->extended ? platform::remoting::Key::kExtended : 0));
    // sentDown_ changes only after a successful send, so a release that failed stays listed for a
    // later releaseAll.
    if (link_->send(key)) {
        std::lock_guard lock(mutex_);
        if (down) {
            sentDown_.insert(evdevCode);
        } else {
            sentDown_.erase(evdevCode);
        }
    }
}

// Sends one message per code point, so text of several characters becomes several messages with
// the same down flag.
void Keyboard::sendText(const std::string &characters, bool down) {
    for (auto cp : codePoints(characters)) {
        platform::remoting::KeyUnicode key;
        key.codePoint = cp;
        key.flags = down ? 1 : 0;
        (void)link_->send(key);
    }
}

} // namespace platform::mivo
