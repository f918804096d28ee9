#pragma once

#include "protocols/IMacOSKeyboardEventHandler.h"
#include "protocols/ProtocolAdapter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A protocol adapter that records what the viewer's input classes send it: lock-key synchronisations, button and
// wheel events and moves; it answers the Control-click query as a test sets it and everything else neutrally.
// Main thread only.
class FakeInputAdapter final : public protocols::ProtocolAdapter {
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
    bool
    sendCustomChannelMessage(const std::string &, const std::string &, const std::vector<std::uint8_t> &) override {
        return false;
    }
    void requestNewLayout(bool) override {}
    bool isInHighDpiMode() override { return false; }
    std::optional<platform::ui::Size> getMaxDisplayResolution() override { return std::nullopt; }
    std::optional<std::uint32_t> getMaxHeads() override { return std::nullopt; }
    bool isHighDpiModeSupported() const override { return true; }
    void virtualKeyCodeDown(std::uint32_t) override {}
    void virtualKeyCodeUp(std::uint32_t) override {}
    void unicodeCharacterDown(const std::string &) override {}
    void unicodeCharacterUp(const std::string &) override {}
    bool isKeyboardEventSupported() override { return true; }
    std::optional<std::uint64_t> getStreamingLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getFrameRate() override { return std::nullopt; }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override { return std::nullopt; }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return std::nullopt; }
    protocols::ProtocolState state() const override { return protocols::ProtocolState::streaming; }
    std::string protocolName() const override { return "Fake"; }
    std::shared_ptr<protocols::AVPlugin> avPlugin() const override { return nullptr; }
    std::shared_ptr<protocols::FileStorage> fileStorage() const override { return nullptr; }
    std::shared_ptr<protocols::Printer> printer() const override { return nullptr; }
    bool isMivoProtocol() const override { return false; }
    bool supportsHomeFolders() const override { return false; }
    std::shared_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return nullptr;
    }
    int getMaxMonitorCount() const override { return 4; }
    platform::async::Task<void> openSessionAsync() override { co_return; }
    void closeSession() override {}
    void exitProtocolClient() override {}
    bool triggerRelativeMouseMode() override { return false; }
    bool isRelativeMouseModeActive() override { return false; }
    bool setDisplayMode(bool) override { return false; }
    std::optional<bool> isDisplayModeBestQuality() override { return std::nullopt; }
    bool setCommandKeyMode(bool) override { return false; }
    bool setOptionKeyMode(bool) override { return false; }
    bool isCommandToControlEnabled() override { return false; }
    bool isOptionToAltEnabled() override { return false; }
    bool triggerShortcut(protocols::ProtocolShortcutType, const std::string &) override { return false; }
    std::string getTransportSelection() override { return "(nil)"; }
    void clearDisplayBuffer(std::int32_t) override {}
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
