#pragma once

#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include <string>
#include <vector>

namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The application's side of the viewer: records the callbacks by name and answers translations with a prefix of
// the key, so tests see which texts were asked for. Any thread is not supported: main thread only.
class FakeTarnikViewerDelegate : public TarnikViewerDelegate {
public:
    std::vector<std::string> calls;
    std::vector<std::string> translationKeys;
    ViewerRegionalSettingsMetadata supported;
    std::optional<ViewerRegionalSettings> current;

    void onReceivedCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t>) override {
        calls.push_back("onReceivedCustomChannelMessage " + channel.description());
    }
    void onViewerStarted() override { calls.emplace_back("onViewerStarted"); }
    void onViewerStopped() override { calls.emplace_back("onViewerStopped"); }
    void onProtocolConnectFailed(const ViewerConnectEvent &event) override {
        calls.push_back("onProtocolConnectFailed " + event.description());
    }
    void onProtocolConnected(const ViewerConnectEvent &event) override {
        calls.push_back("onProtocolConnected " + event.description());
    }
    void onProtocolDisconnected(const ViewerDisconnectEvent &event) override {
        calls.push_back("onProtocolDisconnected " + event.description());
    }
    void onStreamingStarted() override { calls.emplace_back("onStreamingStarted"); }
    void onStreamingStopped(bool endSession, bool shouldNavigateHome) override {
        calls.push_back("onStreamingStopped " + std::to_string(endSession) + " " + std::to_string(shouldNavigateHome));
    }
    void onSwitchUserTriggered() override { calls.emplace_back("onSwitchUserTriggered"); }
    void onActivateApplicationManagerRequest() override { calls.emplace_back("onActivateApplicationManagerRequest"); }
    void onDisplayChannelReady() override { calls.emplace_back("onDisplayChannelReady"); }
    void onCustomChannelOpened(const ViewerCustomChannel &channel) override {
        calls.push_back("onCustomChannelOpened " + channel.description());
    }
    void onCustomChannelClosed(const ViewerCustomChannel &channel) override {
        calls.push_back("onCustomChannelClosed " + channel.description());
    }
    void onDisplayResolutionChangeUpdated(const std::shared_ptr<const ViewerDisplayResolution> &with) override {
        calls.push_back("onDisplayResolutionChangeUpdated " + (with ? with->description() : std::string("(nil)")));
    }
    void onCustomToolbarItemSelected(const ViewerToolbarMenuItem &item) override {
        calls.push_back("onCustomToolbarItemSelected " + item.identifier);
    }
    void onToolbarVisibilityChanged(bool isVisible) override {
        calls.push_back("onToolbarVisibilityChanged " + std::to_string(isVisible));
    }
    void onStreamingWindowStatusChanged(const ViewerStreamingWindowState &newValue) override {
        calls.push_back("onStreamingWindowStatusChanged " + newValue.description());
    }
    void onViewerUserSettingUpdated(const ViewerUserSetting &) override {
        calls.emplace_back("onViewerUserSettingUpdated");
    }
    platform::async::Task<void>
    onSaveRegionalSettingsAsync(std::string locale, std::string timezone, std::string inputMethod) override {
        calls.push_back("onSaveRegionalSettingsAsync " + locale + " " + timezone + " " + inputMethod);
        co_return;
    }
    void onKeyboardShortcut(const ViewerShortcut &shortcut) override {
        calls.push_back("onKeyboardShortcut " + shortcut.description());
    }
    void onTarnikViewerBusy(bool isBusy) override { calls.push_back("onTarnikViewerBusy " + std::to_string(isBusy)); }
    ViewerRegionalSettingsMetadata onGetSupportedRegionalSettings() override { return supported; }
    std::optional<ViewerRegionalSettings> onGetCurrentRegionalSettings() override { return current; }
    std::string
    onTranslationRequest(ViewerTranslateType type, const std::string &key, const std::string &defaultText) override {
        translationKeys.push_back(key);
        return "translated:" + defaultText;
    }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
