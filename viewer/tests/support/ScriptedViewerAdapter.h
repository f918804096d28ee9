/*
 * Plays a protocol adapter whose state is a set of public fields: a test writes them, the queries
 * read them back, and the commands append a line of text to the call log before answering.
 * Commands do not feed back into the queries, except that the relative mouse trigger flips its own
 * flag; after a key mode or display mode command a test sets the matching field itself if it wants
 * the change to be seen. Queries and input events are not logged. There is no lock, so the fields,
 * the log and the calls belong on one thread.
 */
#pragma once

#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolAdapterError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A protocol adapter for the viewer manager's window, layout and command operations: each answer is a field a test
// sets, and each command it is given is noted in |calls|. Input and channels are answered neutrally. Main thread.
class ScriptedViewerAdapter final : public protocols::ProtocolAdapter {
public:
    protocols::ProtocolState currentState = protocols::ProtocolState::streaming;
    std::string name = "MIVO";
    // Decides both whether the trigger flips relativeMouseActive and what the trigger returns.
    bool relativeMouseToggles = true;
    bool relativeMouseActive = false;
    // Only the return value of setDisplayMode; bestQuality keeps its value whether or not the mode
    // is accepted.
    bool displayModeAccepted = true;
    std::optional<bool> bestQuality;
    // Shared by the Command and Option setters, so one cannot be refused while the other is
    // accepted.
    bool keyModesAccepted = true;
    bool commandToControl = false;
    bool optionToAlt = false;
    bool shortcutAccepted = true;
    bool highDpiSupported = true;
    // This is what isInHighDpiMode returns; it is separate from highDpiSupported, so a test can
    // combine the two freely.
    bool imageScaling = false;
    bool requestFails = false;
    std::optional<platform::ui::Size> maxResolution;
    std::optional<std::uint64_t> firstFrame;
    // Null until a test sets it. Replacing it affects the next avPlugin() call, while a caller
    // that kept the earlier pointer goes on using the old plug-in.
    std::shared_ptr<protocols::AVPlugin> av;
    std::vector<std::string> calls;

    void requestNewLayout(bool multiScreens) override {
        // std::to_string turns the flag into a digit, so a request for several screens reads
        // "requestNewLayout 1" and one for a single screen "requestNewLayout 0". It is logged
        // before the throw, so a failed request is still counted.
        calls.push_back("requestNewLayout " + std::to_string(multiScreens));
        if (requestFails) {
            throw protocols::ProtocolAdapterError::requestToplogyFailed("no layout to request");
        }
    }
    bool triggerRelativeMouseMode() override {
        calls.emplace_back("triggerRelativeMouseMode");
        // The result says whether the toggle took place, not the new state: starting from false,
        // two calls both return true and leave the mode on, then off again. When toggling is off
        // the call is still logged, but the mode stays as it was.
        if (relativeMouseToggles) {
            relativeMouseActive = !relativeMouseActive;
        }
        return relativeMouseToggles;
    }
    bool isRelativeMouseModeActive() override { return relativeMouseActive; }
    bool setDisplayMode(bool quality) override {
        calls.push_back("setDisplayMode " + std::to_string(quality));
        return displayModeAccepted;
    }
    std::optional<bool> isDisplayModeBestQuality() override { return bestQuality; }
    bool setCommandKeyMode(bool asCtrlKey) override {
        calls.push_back("setCommandKeyMode " + std::to_string(asCtrlKey));
        return keyModesAccepted;
    }
    bool setOptionKeyMode(bool asAltKey) override {
        calls.push_back("setOptionKeyMode " + std::to_string(asAltKey));
        return keyModesAccepted;
    }
    bool isCommandToControlEnabled() override { return commandToControl; }
    bool isOptionToAltEnabled() override { return optionToAlt; }
    bool triggerShortcut(protocols::ProtocolShortcutType type, const std::string &key) override {
        calls.push_back("triggerShortcut " + std::string(protocols::rawValue(type)) + " " + key);
        return shortcutAccepted;
    }
    // Leaves currentState alone, so state() goes on returning "streaming" until the test changes
    // the field.
    void closeSession() override { calls.emplace_back("closeSession"); }
    void clearDisplayBuffer(std::int32_t index) override {
        calls.push_back("clearDisplayBuffer " + std::to_string(index));
    }
    bool isInHighDpiMode() override { return imageScaling; }
    std::optional<platform::ui::Size> getMaxDisplayResolution() override { return maxResolution; }
    bool isHighDpiModeSupported() const override { return highDpiSupported; }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override { return firstFrame; }
    protocols::ProtocolState state() const override { return currentState; }
    std::string protocolName() const override { return name; }

    // Neutral.
    bool
    sendCustomChannelMessage(const std::string &, const std::string &, const std::vector<std::uint8_t> &) override {
        return false;
    }
    std::optional<std::uint32_t> getMaxHeads() override { return std::nullopt; }
    void virtualKeyCodeDown(std::uint32_t) override {}
    void virtualKeyCodeUp(std::uint32_t) override {}
    void unicodeCharacterDown(const std::string &) override {}
    void unicodeCharacterUp(const std::string &) override {}
    void scanCodeDown(std::uint32_t, bool) override {}
    void scanCodeUp(std::uint32_t, bool) override {}
    // Reports support although the key handlers are empty: callers may send keys, which vanish
    // without an entry in the log.
    bool isKeyboardEventSupported() override { return true; }
    void syncLockKeys(const protocols::LockKeyStates &, const protocols::LockKeyStates &) override {}
    // The action is dropped, so it is never invoked from here.
    void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction) override {}
    bool isControlClickAsRightClickEnabled() const override { return false; }
    void sendMouseButtonEvent(
        const platform::ui::Rect &,
        int,
        int,
        const protocols::MouseButtonPressedState &,
        protocols::MouseButtonChanged) override {}
    void sendMouseMoveEvent(
        const platform::ui::Rect &,
        int,
        int,
        const protocols::MouseButtonPressedState &,
        protocols::MouseButtonChanged) override {}
    // No value rather than zero, so a caller sees a missing measurement and not a latency of 0.
    std::optional<std::uint64_t> getStreamingLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getFrameRate() override { return std::nullopt; }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return std::nullopt; }
    std::shared_ptr<protocols::AVPlugin> avPlugin() const override { return av; }
    std::shared_ptr<protocols::FileStorage> fileStorage() const override { return nullptr; }
    std::shared_ptr<protocols::Printer> printer() const override { return nullptr; }
    // Follows the name field by exact, case-sensitive comparison: setting it to "Mivo" or anything
    // else makes this false.
    bool isMivoProtocol() const override { return name == "MIVO"; }
    bool supportsHomeFolders() const override { return false; }
    std::shared_ptr<protocols::ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return nullptr;
    }
    // Fixed at 4 and unrelated to getMaxHeads, which gives no value.
    int getMaxMonitorCount() const override { return 4; }
    // A coroutine that finishes without doing anything; currentState is already streaming from
    // construction.
    platform::async::Task<void> openSessionAsync() override { co_return; }
    void exitProtocolClient() override {}
    std::string getTransportSelection() override { return "WEBSOCKET"; }
};

} // namespace viewer::testsupport
