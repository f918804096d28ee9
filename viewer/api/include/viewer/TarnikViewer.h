#pragma once

#include "viewer/CustomChannelMessageSender.h"
#include "viewer/ViewerCommandResult.h"
#include "viewer/ViewerStreamingWindowState.h"
#include "viewer/ViewerStreamingWindowStateAction.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Window;
}

namespace viewer {

class TarnikViewerDelegate;
class ViewerConfiguration;
class ViewerDisplayResolution;
class ViewerInfoJobItem;
class ViewerShortcut;
struct ViewerClientInfo;

// The viewer as the application drives it. The application sets the delegate, awaits start(), uses the
// requirements from notifyShutdown() on during the session and ends with stop() or stopAndEndSession(). No
// requirement throws; start() and shutdown() are asynchronous, the rest synchronous.
class TarnikViewer : public CustomChannelMessageSender {
public:
    // The receiver of every callback, held strongly; none after creation.
    [[nodiscard]] virtual std::shared_ptr<TarnikViewerDelegate> tarnikViewerDelegate() const = 0;
    virtual void setTarnikViewerDelegate(std::shared_ptr<TarnikViewerDelegate> delegate) = 0;

    virtual platform::async::Task<ViewerCommandResult>
    start(std::shared_ptr<ViewerClientInfo> client, std::shared_ptr<ViewerConfiguration> config, bool isReconnect) = 0;
    virtual ViewerCommandResult stop(bool shouldNavigateHome) = 0;
    virtual ViewerCommandResult stopAndEndSession(bool shouldNavigateHome) = 0;
    virtual void notifyShutdown() = 0;
    // The application is quitting: ends the session and whatever of it still runs (the remote-display library's
    // session and threads, an opening, a gateway token refresh), completing once all of it has ended or a bound of a
    // few seconds has passed; never blocks the thread it runs on. This one: notifyShutdown().
    virtual platform::async::Task<void> shutdown() {
        notifyShutdown();
        co_return;
    }
    virtual void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) = 0;
    virtual ViewerCommandResult updateStreamingWindowState(ViewerStreamingWindowStateAction to) = 0;
    virtual ViewerCommandResult triggerRelativeMouseMode() = 0;
    [[nodiscard]] virtual bool isRelativeMouseModeActive() = 0;
    virtual bool updateStreamingViewSize(const std::shared_ptr<const ViewerDisplayResolution> &resolution) = 0;
    // Forwarded to every streaming window, which hops to the main thread itself.
    virtual void showTransitionMessage(bool show, const std::string &text, bool showProgress) = 0;
    virtual void updateRegionalSettingsEnabled(bool enabled) = 0;
    virtual void showNotificationWindow() = 0;
    virtual void
    showInfoNotification(const std::string &title, const std::string &message, std::optional<std::string> jobTag) = 0;
    virtual void showInfoNotification(const std::string &title, const std::string &message) = 0;
    virtual void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) = 0;
    virtual ViewerCommandResult showFileStorageManagerUI() = 0;
    virtual ViewerCommandResult showUserSettingsUI() = 0;
    virtual ViewerCommandResult showPerformanceWindow() = 0;
    virtual ViewerCommandResult sendShortcut(const ViewerShortcut &shortcut) = 0;
    virtual ViewerCommandResult triggerSwitchApp() = 0;
    // Hands the change to the main thread and returns at once.
    virtual void setAllToolBarItemsEnabled(bool to) = 0;
    virtual ViewerCommandResult toggleToolbarVisibility(bool isVisible) = 0;
    [[nodiscard]] virtual ViewerStreamingWindowState getStreamingWindowState() = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::Window> getStreamingWindow() = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<const ViewerDisplayResolution>>
    getSupportedDisplayResolutions() = 0;
    [[nodiscard]] virtual std::shared_ptr<const ViewerDisplayResolution> getCurrentDisplayResolution() = 0;
    // Milliseconds; 0 without an adapter or a value.
    [[nodiscard]] virtual std::int64_t getConnectToFirstFrameDuration() = 0;
    // Empty without an adapter.
    [[nodiscard]] virtual std::string getProtocolName() = 0;
};

} // namespace viewer
