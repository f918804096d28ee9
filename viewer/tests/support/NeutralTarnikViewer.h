#pragma once

#include "viewer/TarnikViewer.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"

namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// TarnikViewer's requirements over |Base| (TarnikViewer, or an interface that extends it) answered neutrally
// (success, false, none, empty), the delegate remembered: what the fakes of the viewer and of its manager share.
template <class Base> class NeutralTarnikViewer : public Base {
public:
    std::shared_ptr<TarnikViewerDelegate> delegate;

    std::shared_ptr<TarnikViewerDelegate> tarnikViewerDelegate() const override { return delegate; }
    void setTarnikViewerDelegate(std::shared_ptr<TarnikViewerDelegate> d) override { delegate = std::move(d); }
    ViewerCommandResult
    sendCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override {
        return {};
    }
    platform::async::Task<ViewerCommandResult> start(
        std::shared_ptr<ViewerClientInfo> client,
        std::shared_ptr<ViewerConfiguration> config,
        bool isReconnect) override {
        co_return ViewerCommandResult{};
    }
    ViewerCommandResult stop(bool shouldNavigateHome) override { return {}; }
    ViewerCommandResult stopAndEndSession(bool shouldNavigateHome) override { return {}; }
    void notifyShutdown() override {}
    void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) override {}
    ViewerCommandResult updateStreamingWindowState(ViewerStreamingWindowStateAction to) override { return {}; }
    ViewerCommandResult triggerRelativeMouseMode() override { return {}; }
    bool isRelativeMouseModeActive() override { return {}; }
    bool updateStreamingViewSize(const std::shared_ptr<const ViewerDisplayResolution> &resolution) override {
        return {};
    }
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override {}
    void updateRegionalSettingsEnabled(bool enabled) override {}
    void showNotificationWindow() override {}
    void showInfoNotification(
        const std::string &title, const std::string &message, std::optional<std::string> jobTag) override {}
    void showInfoNotification(const std::string &title, const std::string &message) override {}
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) override {}
    ViewerCommandResult showFileStorageManagerUI() override { return {}; }
    ViewerCommandResult showUserSettingsUI() override { return {}; }
    ViewerCommandResult showPerformanceWindow() override { return {}; }
    ViewerCommandResult sendShortcut(const ViewerShortcut &shortcut) override { return {}; }
    ViewerCommandResult triggerSwitchApp() override { return {}; }
    void setAllToolBarItemsEnabled(bool to) override {}
    ViewerCommandResult toggleToolbarVisibility(bool isVisible) override { return {}; }
    ViewerStreamingWindowState getStreamingWindowState() override { return {false, false, false, false, {}, 0}; }
    std::shared_ptr<platform::ui::Window> getStreamingWindow() override { return {}; }
    std::vector<std::shared_ptr<const ViewerDisplayResolution>> getSupportedDisplayResolutions() override { return {}; }
    std::shared_ptr<const ViewerDisplayResolution> getCurrentDisplayResolution() override { return {}; }
    std::int64_t getConnectToFirstFrameDuration() override { return {}; }
    std::string getProtocolName() override { return {}; }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
