/*
 * Gives tests a concrete protocol adapter that needs no session. Scan code presses and releases
 * are appended to one public list in call order, and other input is dropped. The remaining methods
 * return fixed values or do nothing, so no call changes what a later query answers. The list has
 * no lock, so calls from several threads need ordering by the test.
 */
#pragma once

#include "protocols/ProtocolAdapter.h"

#include <cstdint>
#include <vector>

namespace protocols::testsupport {

// An adapter that records the scan codes it is given and answers everything else neutrally: the one neutral adapter
// of the tests, which the fakes of other modules (the viewer's) derive from, overriding what they script or record.
class FakeProtocolAdapter : public ProtocolAdapter {
public:
    // One press or release. A press and release of extended code 0x1D are stored as {0x1D, true,
    // true} and then {0x1D, true, false}.
    struct Key {
        std::uint32_t scanCode;
        bool extended;
        bool down;
        // Compares all three fields, so a test can check the whole list against an expected
        // vector, order included.
        friend bool operator==(const Key &, const Key &) = default;
    };
    std::vector<Key> keys;

    // Nothing is merged or checked: a repeated press adds another entry, and a release without a
    // press is kept too.
    void scanCodeDown(std::uint32_t scanCode, bool extended) override { keys.push_back({scanCode, extended, true}); }
    void scanCodeUp(std::uint32_t scanCode, bool extended) override { keys.push_back({scanCode, extended, false}); }

    bool
    sendCustomChannelMessage(const std::string &, const std::string &, const std::vector<std::uint8_t> &) override {
        // Tells the caller that the message was not sent; its contents are not kept.
        return false;
    }
    void requestNewLayout(bool) override {}
    bool isInHighDpiMode() override { return false; }
    std::optional<platform::ui::Size> getMaxDisplayResolution() override { return std::nullopt; }
    std::optional<std::uint32_t> getMaxHeads() override { return std::nullopt; }
    bool isHighDpiModeSupported() const override { return true; }
    // Virtual key and Unicode input leaves no entry in the list, so an empty list shows only that
    // no scan codes came.
    void virtualKeyCodeDown(std::uint32_t) override {}
    void virtualKeyCodeUp(std::uint32_t) override {}
    void unicodeCharacterDown(const std::string &) override {}
    void unicodeCharacterUp(const std::string &) override {}
    bool isKeyboardEventSupported() override { return true; }
    void syncLockKeys(const LockKeyStates &, const LockKeyStates &) override {}
    void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction) override {}
    bool isControlClickAsRightClickEnabled() const override { return false; }
    void sendMouseButtonEvent(
        const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) override {}
    void sendMouseMoveEvent(
        const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) override {}
    std::optional<std::uint64_t> getStreamingLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getLatency() override { return std::nullopt; }
    std::optional<std::uint64_t> getFrameRate() override { return std::nullopt; }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override { return std::nullopt; }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return std::nullopt; }
    // Stays disconnected even after the open call below has finished; a fake that needs a live
    // session must override this.
    ProtocolState state() const override { return ProtocolState::disconnected; }
    std::string protocolName() const override { return "Fake"; }
    std::shared_ptr<AVPlugin> avPlugin() const override { return nullptr; }
    std::shared_ptr<FileStorage> fileStorage() const override { return nullptr; }
    std::shared_ptr<Printer> printer() const override { return nullptr; }
    bool isMivoProtocol() const override { return false; }
    bool supportsHomeFolders() const override { return false; }
    std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return nullptr;
    }
    int getMaxMonitorCount() const override { return 4; }
    // The co_return makes this body a coroutine, so the caller gets a real task that completes
    // with no work done.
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
    bool triggerShortcut(ProtocolShortcutType, const std::string &) override { return false; }
    std::string getTransportSelection() override { return "(nil)"; }
    void clearDisplayBuffer(std::int32_t) override {}
};

} // namespace protocols::testsupport
