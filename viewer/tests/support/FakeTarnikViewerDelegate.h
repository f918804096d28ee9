/*
 * Collects what the viewer reports to its application so that a test can check it afterwards. Each
 * reporting callback turns its arguments into one line of text and passes it to record(), which
 * appends it to |calls| under the mutex; the readers take the same mutex. Translation requests go
 * to a list of their own, and the regional settings questions are answered from two fields that a
 * test fills in.
 */
#pragma once

#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include <mutex>
#include <string>
#include <vector>

namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The application's side of the viewer: records the callbacks by name and answers translations with a prefix of
// the key, so tests see which texts were asked for. Callbacks may arrive on any thread; tests read the records
// through snapshot() while the viewer may still be reporting.
class FakeTarnikViewerDelegate : public TarnikViewerDelegate {
public:
    std::vector<std::string> calls;
    std::vector<std::string> translationKeys;
    // Recursive, so a thread that already holds it to look at several records together can still
    // call snapshot() or has(). Mutable, so the const readers can lock it.
    mutable std::recursive_mutex mutex;

    // Returns a copy, so the caller can walk through it without the lock while new records arrive.
    [[nodiscard]] std::vector<std::string> snapshot() const {
        std::lock_guard lock(mutex);
        return calls;
    }
    // The records that begin with |prefix|.
    [[nodiscard]] std::vector<std::string> matching(const std::string &prefix) const {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        for (const auto &call : calls) {
            // Looking only at position 0 makes this a "starts with" test. The prefix
            // "onProtocolConnect" finds both onProtocolConnected and onProtocolConnectFailed, and
            // an empty prefix finds every record.
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }
    [[nodiscard]] bool has(const std::string &prefix) const { return !matching(prefix).empty(); }
    // Leaves translationKeys alone; only the callback records start afresh.
    void clear() {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    // This and |current| are read without the mutex, so set them before the viewer can ask.
    ViewerRegionalSettingsMetadata supported;
    std::optional<ViewerRegionalSettings> current;

    void
    onReceivedCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override {
        // The bytes are copied one for one into the string, so a text payload such as "hi" ends
        // the record as [hi].
        record(
            "onReceivedCustomChannelMessage " + channel.description() + " [" + std::string(data.begin(), data.end()) +
            "]");
    }
    void onViewerStarted() override { record("onViewerStarted"); }
    void onViewerStopped() override { record("onViewerStopped"); }
    void onProtocolConnectFailed(const ViewerConnectEvent &event) override {
        record("onProtocolConnectFailed " + event.description());
    }
    void onProtocolConnected(const ViewerConnectEvent &event) override {
        record("onProtocolConnected " + event.description());
    }
    void onProtocolDisconnected(const ViewerDisconnectEvent &event) override {
        record("onProtocolDisconnected " + event.description());
    }
    void onStreamingStarted() override { record("onStreamingStarted"); }
    void onStreamingStopped(bool endSession, bool shouldNavigateHome) override {
        // Flags are written as 1 or 0: ending the session without going home gives
        // "onStreamingStopped 1 0".
        record("onStreamingStopped " + std::to_string(endSession) + " " + std::to_string(shouldNavigateHome));
    }
    void onSwitchUserTriggered() override { record("onSwitchUserTriggered"); }
    void onActivateApplicationManagerRequest() override { record("onActivateApplicationManagerRequest"); }
    void onDisplayChannelReady() override { record("onDisplayChannelReady"); }
    void onCustomChannelOpened(const ViewerCustomChannel &channel) override {
        record("onCustomChannelOpened " + channel.description());
    }
    void onCustomChannelClosed(const ViewerCustomChannel &channel) override {
        record("onCustomChannelClosed " + channel.description());
    }
    void onDisplayResolutionChangeUpdated(const std::shared_ptr<const ViewerDisplayResolution> &with) override {
        // A null resolution is accepted and recorded as "(nil)".
        record("onDisplayResolutionChangeUpdated " + (with ? with->description() : std::string("(nil)")));
    }
    void onCustomToolbarItemSelected(const ViewerToolbarMenuItem &item) override {
        record("onCustomToolbarItemSelected " + item.identifier);
    }
    void onToolbarVisibilityChanged(bool isVisible) override {
        record("onToolbarVisibilityChanged " + std::to_string(isVisible));
    }
    void onStreamingWindowStatusChanged(const ViewerStreamingWindowState &newValue) override {
        record("onStreamingWindowStatusChanged " + newValue.description());
    }
    // Records only that an update came, not the setting it carried.
    void onViewerUserSettingUpdated(const ViewerUserSetting &) override { record("onViewerUserSettingUpdated"); }
    platform::async::Task<void>
    onSaveRegionalSettingsAsync(std::string locale, std::string timezone, std::string inputMethod) override {
        // This is a coroutine, so the record is made when its body runs. The strings are taken by
        // value and therefore live in the coroutine's frame.
        record("onSaveRegionalSettingsAsync " + locale + " " + timezone + " " + inputMethod);
        co_return;
    }
    void onKeyboardShortcut(const ViewerShortcut &shortcut) override {
        record("onKeyboardShortcut " + shortcut.description());
    }
    void onTarnikViewerBusy(bool isBusy) override { record("onTarnikViewerBusy " + std::to_string(isBusy)); }
    ViewerRegionalSettingsMetadata onGetSupportedRegionalSettings() override { return supported; }
    std::optional<ViewerRegionalSettings> onGetCurrentRegionalSettings() override { return current; }
    std::string
    onTranslationRequest(ViewerTranslateType type, const std::string &key, const std::string &defaultText) override {
        // Locks by itself because it writes translationKeys rather than going through record().
        // The answer is built from the default text and not from the key: the default "Close"
        // gives "translated:Close".
        std::lock_guard lock(mutex);
        translationKeys.push_back(key);
        return "translated:" + defaultText;
    }

private:
    // The single way into |calls|; a new callback should use it so that its write is covered by
    // the mutex.
    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
