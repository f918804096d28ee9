#pragma once

#include "platform/mivo/Shortcut.h"
#include "platform/ui/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform::mivo {

class SessionLink;

// The client's keyboard: the keys of the surfaces it shows go to the server as PC set-1 scan codes, looked up by
// their evdev code in platform/ui's key code table; a key without an evdev code goes as the characters it typed.
//
// Key modes (0 or 1), for keyboards with Command and Option keys (on Linux, Super and Alt):
// - command-key mode 0: the Super keys go out as Control; 1 (the default): as the Windows keys;
// - option-key mode 0: the Alt keys go out as Alt; 1 (the default): they stay local, and keys typed while one is
//   held go out as the characters they type.
// A registered shortcut pressed on a surface calls its handler and does not reach the server. Thread-safe; the
// handlers are called on the thread that delivers the key (the main thread).
class Keyboard {
public:
    explicit Keyboard(std::shared_ptr<SessionLink> link);
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    [[nodiscard]] int commandKeyMode() const;
    void setCommandKeyMode(int mode);
    [[nodiscard]] int optionKeyMode() const;
    void setOptionKeyMode(int mode);

    // False for a shortcut whose names the keyboard does not know; a second registration replaces the handler.
    bool registerShortcut(const Shortcut &shortcut, std::function<void()> handler);
    // False when it was not registered.
    bool unregisterShortcut(const Shortcut &shortcut);
    // Sends the combination to the server: each item pressed in order, then released in reverse. False for unknown
    // names or without a connection.
    bool triggerShortcut(const Shortcut &shortcut);

    // A key event of a surface (keyDown, keyUp, flagsChanged). Main thread.
    void handleKeyEvent(const platform::ui::KeyEvent &event);
    // Releases every key the server holds as pressed (the surface lost the focus or the session ended).
    void releaseAll();

private:
    struct Registered {
        Shortcut shortcut;
        std::vector<std::uint16_t> modifiers; // evdev codes, left keys
        std::uint16_t key = 0;
        std::function<void()> handler;
    };

    void sendScan(std::uint16_t evdevCode, bool down);
    void sendText(const std::string &characters, bool down);

    std::shared_ptr<SessionLink> link_;
    mutable std::mutex mutex_;
    int commandKeyMode_ = 1;
    int optionKeyMode_ = 1;
    std::vector<Registered> shortcuts_;
    std::set<std::uint16_t> held_;      // evdev codes pressed on a surface
    std::set<std::uint16_t> swallowed_; // keys whose press went to a shortcut: their release stays local too
    std::set<std::uint16_t> sentDown_;  // evdev codes the server holds as pressed
};

} // namespace platform::mivo
