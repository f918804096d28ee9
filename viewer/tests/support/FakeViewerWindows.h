#pragma once

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerViewController.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/ISelectedMonitorsWindowController.h"
#include "viewer/ISessionAlertWindowController.h"
#include "viewer/IStreamingPerformanceWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerInfoJobItem.h"

#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/FileJobItem.h"
#include "protocols/PrintJobItem.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Scriptable stand-ins for the viewer's layout, settings and notification windows: each records its calls by name
// and answers what a test sets. Main thread only.
namespace viewer::testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

struct CallLog {
    std::vector<std::string> calls;
    void note(std::string call) { calls.push_back(std::move(call)); }
    [[nodiscard]] int count(const std::string &call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

class FakeDisplayLayoutManager : public IDisplayLayoutManager, public CallLog {
public:
    std::vector<std::shared_ptr<IStreamingWindowController>> windows;
    std::shared_ptr<const ViewerDisplayResolution> requested;
    std::shared_ptr<const ViewerDisplayResolution> current;
    std::shared_ptr<const ViewerDisplayResolution> max;
    std::shared_ptr<protocols::DisplayLayout> received;
    bool inProgress = false;
    bool multiMonitor = false;
    std::vector<ScreenEntity> multiMonitorScreens;
    protocols::FullScreenMode mode = protocols::FullScreenMode::windowed;
    bool toolbarsAccept = true;

    void configure(const std::shared_ptr<IViewerManager> &) override { note("configure"); }
    void setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> r) override {
        note("setRequestedDisplayResolution");
        requested = std::move(r);
    }
    std::shared_ptr<IStreamingWindowController> mainWindowController() override {
        for (auto &w : windows) {
            if (w->isMainWindow()) {
                return w;
            }
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> windowControllers() override { return windows; }
    std::shared_ptr<const ViewerDisplayResolution> currentDisplayResolution() override { return current; }
    std::shared_ptr<const ViewerDisplayResolution> maxDisplayResolution() override { return max; }
    bool isRequestDisplayLayoutInProgress() override { return inProgress; }
    bool isMainWindowVisible() override {
        auto main = mainWindowController();
        return main && main->isVisible();
    }
    bool isMultiMonitorMode() override { return multiMonitor; }
    std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override {
        note("getDisplayLayoutPair " + std::to_string(multiScreens));
        return nullptr;
    }
    void sendRequestNewLayout(bool multiScreens) override {
        note("sendRequestNewLayout " + std::to_string(multiScreens));
        received.reset();
    }
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) override {
        note("updateReceivedDisplayLayout");
        received = layout;
        return windows;
    }
    void beginDisplayLayoutRequest() override { inProgress = true; }
    void completeDisplayLayoutRequest() override {
        note("completeDisplayLayoutRequest");
        inProgress = false;
        current = requested;
    }
    std::shared_ptr<protocols::DisplayLayout> receivedDisplayLayout() override { return received; }
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override {
        note("updateCursor");
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override { note("setCursor"); }
    protocols::FullScreenMode getFullScreenMode() override { return mode; }
    void refreshAllToolbars() override { note("refreshAllToolbars"); }
    bool setToolbarVisibility(bool isVisible) override {
        note("setToolbarVisibility " + std::to_string(isVisible));
        return toolbarsAccept;
    }
    void updateUsername(const std::string &to) override { note("updateUsername " + to); }
    void setAllToolBarItemsEnabled(bool to) override { note("setAllToolBarItemsEnabled " + std::to_string(to)); }
    bool areAllToolbarsVisible() override { return !windows.empty() && toolbarsAccept; }
    void setToolbarRelativeMouseMode(bool to, const std::string &text) override {
        note("setToolbarRelativeMouseMode " + std::to_string(to) + " " + text);
    }
    void closeAllWindowControllers(bool stopStreaming) override {
        note("closeAllWindowControllers " + std::to_string(stopStreaming));
        windows.clear();
    }
    void closeSecondaryWindowControllers() override { note("closeSecondaryWindowControllers"); }
    void centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &) override {
        note("centerWindowOnMainWindow");
    }
    void createMainController(std::optional<platform::ui::Point>, platform::ui::Size) override {
        note("createMainController");
    }
    void enterMultiMonitorMode(std::vector<ScreenEntity> screens) override {
        multiMonitor = true;
        multiMonitorScreens = std::move(screens);
    }
    void exitMultiMonitorMode() override {
        multiMonitor = false;
        multiMonitorScreens.clear();
    }
};

class FakeSelectedMonitorsWindowController : public ISelectedMonitorsWindowController, public CallLog {
public:
    bool presents = true;
    void configure(const std::shared_ptr<IViewerManager> &) override { note("configure"); }
    bool presentSelectedMonitorsWindow() override {
        note("presentSelectedMonitorsWindow");
        return presents;
    }
    void closeWindow() override { note("closeWindow"); }
};

class FakeUserSettingsWindowController : public IUserSettingsWindowController, public CallLog {
public:
    std::vector<SidebarButtonConfiguration> configurations;
    bool shows = true;
    void configure(const std::shared_ptr<IViewerManager> &, std::vector<SidebarButtonConfiguration> c) override {
        note("configure");
        configurations = std::move(c);
    }
    bool show(platform::core::Size) override {
        note("show");
        return shows;
    }
    void closeWindow() override { note("closeWindow"); }
    void refreshDisplaySettings() override { note("refreshDisplaySettings"); }
    void refreshAudioVideoSettings() override { note("refreshAudioVideoSettings"); }
    void refreshKeyboardSettings() override { note("refreshKeyboardSettings"); }
    void refreshRegionalSettings(bool isHidden) override {
        note("refreshRegionalSettings " + std::to_string(isHidden));
    }
};

class FakeStreamingPerformanceWindowController : public IStreamingPerformanceWindowController, public CallLog {
public:
    bool shows = true;
    void
    configure(const std::shared_ptr<IViewerManager> &, const std::shared_ptr<protocols::ProtocolAdapter> &) override {
        note("configure");
    }
    bool showStreamingPerformanceWindow() override {
        note("showStreamingPerformanceWindow");
        return shows;
    }
    void closeStreamingPerformanceWindow() override { note("closeStreamingPerformanceWindow"); }
};

class FakeNotificationManager : public INotificationManager, public CallLog {
public:
    std::vector<std::shared_ptr<protocols::PrintJobItem>> printJobs;
    std::vector<std::shared_ptr<ViewerInfoJobItem>> infoJobs;
    bool unread = false;
    void configure(const std::shared_ptr<IViewerManager> &, const std::shared_ptr<IPopupWindowController> &) override {
        note("configure");
    }
    void addPrintJob(const std::shared_ptr<protocols::PrintJobItem> &item) override {
        printJobs.push_back(item);
        unread = true;
    }
    void clearAllJobs() override {
        note("clearAllJobs");
        printJobs.clear();
        infoJobs.clear();
    }
    void addInfoJob(const std::shared_ptr<ViewerInfoJobItem> &item) override {
        infoJobs.push_back(item);
        unread = true;
    }
    void removeInfoJob(const std::string &id) override {
        std::erase_if(infoJobs, [&](const auto &job) { return job->id() == id; });
    }
    bool hasNotifications() override { return unread; }
    std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> getPrintJobItems() override {
        std::map<std::string, std::shared_ptr<protocols::PrintJobItem>> items;
        for (const auto &job : printJobs) {
            items[job->id()] = job;
        }
        return items;
    }
    int getPrintJobCount() override { return static_cast<int>(getPrintJobItems().size()); }
    void downloadPrintFile(const std::string &id) override { note("downloadPrintFile " + id); }
    void discardPrintFile(const std::string &id) override { note("discardPrintFile " + id); }
    void print(const std::string &id) override { note("print " + id); }
    void addFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override { note("addFileJob " + item->id()); }
    void updateFileJob(const std::shared_ptr<protocols::FileJobItem> &item) override {
        note("updateFileJob " + item->id());
    }
    std::vector<NotificationCard> getNotificationCards() override { return {}; }
    void removeFileJob(const std::string &id) override { note("removeFileJob " + id); }
    void removeJob(const std::string &id) override { note("removeJob " + id); }
    void onNotificationShown() override {
        note("onNotificationShown");
        unread = false;
    }
    void setFileNotificationAsRemoved(const std::string &id) override { note("setFileNotificationAsRemoved " + id); }
};

class FakePopupWindowController : public IPopupWindowController, public CallLog {
public:
    bool confirms = true;
    void configure(
        const std::shared_ptr<IViewerManager> &,
        const std::shared_ptr<INotificationManager> &,
        const std::shared_ptr<INotificationBoxViewControllerFactory> &) override {
        note("configure");
    }
    void showNotificationWindow() override { note("showNotificationWindow"); }
    void closeNotificationWindow() override { note("closeNotificationWindow"); }
    platform::async::Task<bool> showConfirmAlert(std::string title, std::string message) override {
        note("showConfirmAlert " + title + " " + message);
        co_return confirms;
    }
    std::shared_ptr<platform::ui::Window> getWindow() override { return {}; }
    void refreshNotifications() override { note("refreshNotifications"); }
    void removeNotification(const std::string &id) override { note("removeNotification " + id); }
    void removeAllNotifications() override { note("removeAllNotifications"); }
    void updateNotification(const std::string &id, const NotificationCard &) override {
        note("updateNotification " + id);
    }
    void updateProgress(const std::string &id, double progress) override {
        note("updateProgress " + id + " " + std::to_string(progress));
    }
};

class FakeSessionAlertWindowController : public ISessionAlertWindowController, public CallLog {
public:
    void configure(
        const std::shared_ptr<IViewerManager> &,
        const std::shared_ptr<ISessionAlertBoxViewControllerFactory> &) override {
        note("configure");
    }
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) override {
        note("showSessionAlertWindow " + item->title());
    }
    std::shared_ptr<platform::ui::Window> getSessionAlertWindow() override { return {}; }
    void closeSessionAlertWindow() override { note("closeSessionAlertWindow"); }
};

class FakeFileStorageManagerViewController : public IFileStorageManagerViewController {};

class FakeFileStorageManagerWindowController : public IFileStorageManagerWindowController, public CallLog {
public:
    bool shows = true;
    void configure(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<IFileStorageManagerViewController> &) override {
        note("configure");
    }
    bool showWindow(platform::core::Size) override {
        note("showWindow");
        return shows;
    }
    void closeWindow() override { note("closeWindow"); }
    void onStart(bool isReconnect) override { note("onStart " + std::to_string(isReconnect)); }
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
