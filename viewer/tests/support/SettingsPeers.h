#pragma once
// The settings window's peers for tests: a delegate that records every reported setting and answers regional saves
// when the test says so, a layout manager that brings a centred window to the front as the real one does, and a
// window factory whose settings window is the real one. Main thread, except that the delegate's records may be
// written from any thread.

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedAVPlugin.h"
#include "support/ScriptedViewerAdapter.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerManager.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/settings/UserSettingsWindowController.h"

#include "platform/async/Continuation.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A setting as "<case> <payload>": flags as true or false, a resolution by its text form.
inline std::string describe(const ViewerUserSetting &setting) {
    using Case = ViewerUserSetting::Case;
    const auto flag = [&](const char *name) { return std::string(name) + (setting.flag() ? " true" : " false"); };
    switch (setting.settingCase()) {
        case Case::rememberAVSettingsForEachSession:
            return flag("rememberAVSettingsForEachSession");
        case Case::microphoneEnabled:
            return flag("microphoneEnabled");
        case Case::webcamEnabled:
            return flag("webcamEnabled");
        case Case::lastActiveWebcamName:
            return "lastActiveWebcamName '" + setting.text() + "'";
        case Case::displayResolution:
            return "displayResolution " + (setting.resolution() ? setting.resolution()->name() : std::string("(nil)"));
        case Case::displayStreamingMode:
            return "displayStreamingMode " + setting.text();
        case Case::keyboardOptionKeyAsAltKey:
            return flag("keyboardOptionKeyAsAltKey");
        case Case::keyboardCommandKeyAsControlKey:
            return flag("keyboardCommandKeyAsControlKey");
    }
    return "?";
}

// The application's side: every reported setting in |reported| (described as above) and handed to |store| when set;
// every regional save in |saves| as "locale | timezone | input method". While |holdSaves| is set a save waits until
// finishSave() answers it; a save fails when |failSaves| is set at its answer.
class SettingsRecordingDelegate : public FakeTarnikViewerDelegate {
public:
    std::function<void(const ViewerUserSetting &)> store;
    // Translations are the default texts themselves (for screenshots), else the fake's marked ones.
    bool plainTranslations = false;
    bool holdSaves = false;
    bool failSaves = false;
    std::vector<std::string> saves;

    [[nodiscard]] std::vector<std::string> reported() const {
        std::lock_guard lock(mutex);
        return reported_;
    }
    void clearReported() {
        std::lock_guard lock(mutex);
        reported_.clear();
    }
    [[nodiscard]] bool saveWaiting() const { return pending_.has_value(); }
    void finishSave() {
        auto pending = std::move(*pending_);
        pending_.reset();
        pending.resume();
    }

    std::string
    onTranslationRequest(ViewerTranslateType type, const std::string &key, const std::string &defaultText) override {
        auto marked = FakeTarnikViewerDelegate::onTranslationRequest(type, key, defaultText);
        return plainTranslations ? defaultText : marked;
    }
    void onViewerUserSettingUpdated(const ViewerUserSetting &setting) override {
        {
            std::lock_guard lock(mutex);
            reported_.push_back(describe(setting));
        }
        if (store) {
            store(setting);
        }
    }
    platform::async::Task<void>
    onSaveRegionalSettingsAsync(std::string locale, std::string timezone, std::string inputMethod) override {
        saves.push_back(locale + " | " + timezone + " | " + inputMethod);
        if (holdSaves) {
            co_await platform::async::withContinuation<void>(
                [this](platform::async::Continuation<void> c) { pending_.emplace(std::move(c)); });
        }
        if (failSaves) {
            throw std::runtime_error("the session refused the regional settings");
        }
    }

private:
    std::vector<std::string> reported_;
    std::optional<platform::async::Continuation<void>> pending_;
};

// Centres nothing but brings the window to the front as the key window, as the real layout manager's centring does.
class FrontingLayoutManager : public FakeDisplayLayoutManager {
public:
    void centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &window) override {
        note("centerWindowOnMainWindow");
        if (window) {
            window->makeKeyAndOrderFront();
        }
    }
};

// The fake factory, but with the real settings window and the real sidebar entries.
class RealSettingsWindowFactory : public FakeWindowControllerFactory {
public:
    std::shared_ptr<UserSettingsWindowController> realSettings = std::make_shared<UserSettingsWindowController>();

    std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override {
        note("createUserSettingsWindowController");
        return realSettings;
    }
    std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &viewerManager) override {
        note("createSettingsSidebarConfigurations");
        return WindowControllerFactory().createSettingsSidebarConfigurations(viewerManager);
    }
};

// A real viewer manager with the real settings window, in a streaming session over the scripted adapter and its
// plug-in, with the fronting layout manager. The viewer logs to |log|, panes made by the test to |paneLog|.
class SettingsRig {
public:
    explicit SettingsRig(bool withDelegate = true) {
        platform::ui::Application::shared().resetForTesting();
        viewer = ViewerManager::create(
            nullptr, factory, popup, alert, layout, notifications, nullptr, ::testsupport::recordingLogger(log));
        if (withDelegate) {
            viewer->setTarnikViewerDelegate(delegate);
        }
        adapter->av = av;
        viewer->adoptSessionForTesting(adapter, config, true);
    }
    ~SettingsRig() {
        settings().closeWindow();
        if (host_) {
            host_->close();
        }
        platform::ui::Application::shared().resetForTesting();
    }
    SettingsRig(const SettingsRig &) = delete;
    SettingsRig &operator=(const SettingsRig &) = delete;

    [[nodiscard]] UserSettingsWindowController &settings() const { return *factory->realSettings; }
    // What the viewer does at its first session start.
    void configureSettings() { settings().configure(viewer, factory->createSettingsSidebarConfigurations(viewer)); }
    // A new plug-in for the session.
    void useAV(ScriptedAVPlugin::Script script) {
        av = std::make_shared<ScriptedAVPlugin>(std::move(script));
        adapter->av = av;
    }
    // Shows |pane| as the content of a visible window of its own (it loads and appears).
    template <class Pane> std::shared_ptr<Pane> host(std::shared_ptr<Pane> pane) {
        if (!host_) {
            host_ = std::make_shared<platform::ui::Window>(
                platform::ui::Rect{{0, 0}, {705, 520}}, platform::ui::windowStyleTitled);
        }
        host_->setContentViewController(pane);
        host_->makeKeyAndOrderFront();
        return pane;
    }
    void hideHost() {
        if (host_) {
            host_->orderOut();
        }
    }
    // The pane's appearance again (the window shown once more).
    void reappear(platform::ui::ViewController &pane) { pane.viewWillAppear(); }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<::testsupport::RecordingHandler> paneLog;
    platform::logging::Logger paneLogger = ::testsupport::recordingLogger(paneLog);
    std::shared_ptr<RealSettingsWindowFactory> factory = std::make_shared<RealSettingsWindowFactory>();
    std::shared_ptr<FakePopupWindowController> popup = std::make_shared<FakePopupWindowController>();
    std::shared_ptr<FakeSessionAlertWindowController> alert = std::make_shared<FakeSessionAlertWindowController>();
    std::shared_ptr<FrontingLayoutManager> layout = std::make_shared<FrontingLayoutManager>();
    std::shared_ptr<FakeNotificationManager> notifications = std::make_shared<FakeNotificationManager>();
    std::shared_ptr<SettingsRecordingDelegate> delegate = std::make_shared<SettingsRecordingDelegate>();
    std::shared_ptr<ScriptedViewerAdapter> adapter = std::make_shared<ScriptedViewerAdapter>();
    std::shared_ptr<ScriptedAVPlugin> av = std::make_shared<ScriptedAVPlugin>();
    std::shared_ptr<ViewerConfiguration> config = ViewerConfiguration::createDefault();
    std::shared_ptr<ViewerManager> viewer;

private:
    std::shared_ptr<platform::ui::Window> host_;
};

} // namespace viewer::testsupport
