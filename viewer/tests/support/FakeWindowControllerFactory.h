#pragma once

#include "support/FakeStreamingWindowController.h"
#include "support/FakeViewerWindows.h"

#include "viewer/IWindowControllerFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A window factory that hands out the fakes of the auxiliary windows (made once, so a test reads what the viewer did
// with them) and a new fake streaming window per call, noted as "create <id> <main> x,y wxh". Main thread only.
class FakeWindowControllerFactory final : public IWindowControllerFactory {
public:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeFileStorageManagerWindowController> fileStorage =
        std::make_shared<FakeFileStorageManagerWindowController>();
    std::shared_ptr<FakeUserSettingsWindowController> settings = std::make_shared<FakeUserSettingsWindowController>();
    std::shared_ptr<FakeStreamingPerformanceWindowController> performance =
        std::make_shared<FakeStreamingPerformanceWindowController>();
    std::shared_ptr<FakeSelectedMonitorsWindowController> selectedMonitors =
        std::make_shared<FakeSelectedMonitorsWindowController>();
    std::vector<std::shared_ptr<FakeStreamingWindowController>> made;

    std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &,
        platform::ui::Size contentSize) override {
        auto id = "w" + std::to_string(made.size() + 1);
        auto text = [](double v) { return std::to_string(static_cast<long long>(v)); };
        log->push_back(
            "create " + id + " " + std::to_string(isMainWindow) + " " +
            (origin ? text(origin->x) + "," + text(origin->y) : std::string("none")) + " " + text(contentSize.width) +
            "x" + text(contentSize.height));
        auto window = std::make_shared<FakeStreamingWindowController>(id, isMainWindow, log);
        window->location = {origin.value_or(platform::ui::Point{0, 0}), contentSize};
        made.push_back(window);
        return window;
    }
    std::shared_ptr<IFileStorageManagerWindowController> createFileStorageManagerWindowController() override {
        return fileStorage;
    }
    std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override { return settings; }
    std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &) override {
        return {};
    }
    std::shared_ptr<IStreamingPerformanceWindowController> createStreamingPerformanceWindowController() override {
        return performance;
    }
    std::shared_ptr<ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override {
        return selectedMonitors;
    }
    std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<INotificationManager> &) override {
        return nullptr;
    }
};

} // namespace viewer::testsupport
