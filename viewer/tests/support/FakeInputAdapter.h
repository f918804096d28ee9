#pragma once

#include "protocols/IMacOSKeyboardEventHandler.h"
#include "support/FakeProtocolAdapter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A protocol adapter that records what the viewer's input classes send it: lock-key synchronisations, button and
// wheel events and moves; it answers the Control-click query as a test sets it and everything else neutrally.
// Main thread only.
class FakeInputAdapter final : public protocols::testsupport::FakeProtocolAdapter {
public:
    struct Mouse {
        bool move;
        platform::ui::Rect frame;
        int x;
        int y;
        protocols::MouseButtonPressedState state;
        protocols::MouseButtonChanged button;
    };
    std::vector<std::pair<protocols::LockKeyStates, protocols::LockKeyStates>> lockSyncs; // new, existing
    UpdateLockKeyStatesAction lockAction;
    std::vector<Mouse> mouse;
    bool controlClickAsRightClick = false;

    void syncLockKeys(const protocols::LockKeyStates &n, const protocols::LockKeyStates &e) override {
        lockSyncs.emplace_back(n, e);
    }
    void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction action) override { lockAction = std::move(action); }
    bool isControlClickAsRightClickEnabled() const override { return controlClickAsRightClick; }
    void sendMouseButtonEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const protocols::MouseButtonPressedState &state,
        protocols::MouseButtonChanged button) override {
        mouse.push_back({false, frame, x, y, state, button});
    }
    void sendMouseMoveEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const protocols::MouseButtonPressedState &state,
        protocols::MouseButtonChanged button) override {
        mouse.push_back({true, frame, x, y, state, button});
    }

    // "down 1E", "up 1D E0": the scan codes in upper-case hexadecimal, E0 for an extended key.
    std::vector<std::string> scanCodes;
    void scanCodeDown(std::uint32_t scanCode, bool extended) override {
        scanCodes.push_back(scan("down", scanCode, extended));
    }
    void scanCodeUp(std::uint32_t scanCode, bool extended) override {
        scanCodes.push_back(scan("up", scanCode, extended));
    }
    static std::string scan(const char *what, std::uint32_t code, bool extended) {
        char text[32];
        std::snprintf(text, sizeof text, "%s %X%s", what, code, extended ? " E0" : "");
        return text;
    }
    protocols::ProtocolState state() const override { return protocols::ProtocolState::streaming; }
};

// The protocol layer's keyboard entry, recording each press and release as "down 56 0" or "up 56 0" (code, flags).
class FakeMacKeyboard final : public protocols::IMacOSKeyboardEventHandler {
public:
    explicit FakeMacKeyboard(std::shared_ptr<protocols::ProtocolAdapter> adapter) : adapter_(std::move(adapter)) {}
    std::vector<std::string> sent;

    std::shared_ptr<protocols::ProtocolAdapter> protocolAdapter() const override { return adapter_; }
    void sendMacKeyCodeDown(std::uint16_t keycode, std::uint64_t flags) override {
        sent.push_back("down " + std::to_string(keycode) + " " + std::to_string(flags));
    }
    void sendMacKeyCodeUp(std::uint16_t keycode, std::uint64_t flags) override {
        sent.push_back("up " + std::to_string(keycode) + " " + std::to_string(flags));
    }

private:
    std::shared_ptr<protocols::ProtocolAdapter> adapter_;
};

} // namespace viewer::testsupport
