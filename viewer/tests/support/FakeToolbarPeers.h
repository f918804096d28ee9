#pragma once

#include "viewer/IViewerToolbarController.h"
#include "viewer/ViewerConfiguration.h"

#include "protocols/DeviceEntity.h"

#include <memory>
#include <string>
#include <vector>

// The streaming window's side of the toolbar, scripted: a controller whose answers a test sets (translations are
// "translated:" + the default) and a delegate that records the actions it gets. Main thread only.
namespace viewer::testsupport {

class FakeToolbarController final : public IViewerToolbarController {
public:
    std::shared_ptr<ViewerConfiguration> configuration = ViewerConfiguration::createDefault();
    bool microphoneAvailable = false;
    bool microphoneActive = false;
    bool webcamAvailable = false;
    bool webcamActive = false;
    MainWindowState state{true, false, false};
    bool notifications = false;
    int notificationQuestions = 0;

    std::shared_ptr<ViewerConfiguration> getViewerConfiguration() override { return configuration; }
    std::string translateLabel(const std::string &, const std::string &defaultText) override {
        return "translated:" + defaultText;
    }
    std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override { return {}; }
    bool attachWebcam(const std::string &) override { return false; }
    bool detachWebcam() override { return false; }
    std::pair<bool, std::optional<std::string>> getActiveWebcam() override {
        return {webcamActive, webcamActive ? std::optional<std::string>("cam") : std::nullopt};
    }
    bool isWebcamAvailable() override { return webcamAvailable; }
    bool isAudioInSupported() override { return microphoneAvailable; }
    bool isAudioInEnabled() override { return microphoneActive; }
    MainWindowState getMainWindowState() override { return state; }
    bool isDisplayResolutionAdaptive() override { return true; }
    bool hasNotifications() override {
        ++notificationQuestions;
        return notifications;
    }
};

// Records the actions; the microphone action switches the controller's microphone, as the viewer would.
class FakeToolbarDelegate final : public IViewerToolbarDelegate {
public:
    std::vector<ViewerToolbarAction> actions;
    std::shared_ptr<FakeToolbarController> controller;
    void handleToolbarAction(ViewerToolbarAction action) override {
        actions.push_back(action);
        if (controller && action == ViewerToolbarAction::microphone) {
            controller->microphoneActive = !controller->microphoneActive;
        }
    }
};

} // namespace viewer::testsupport
