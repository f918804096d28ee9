#pragma once
// The neighbours of the viewer orchestrator for its tests: a scriptable viewer that calls back from threads of its
// own and carries the data channel to the fake agent, and recording fakes of the client, window, menu and
// certificate managers, the settings service and the metric service. Every fake writes what it is asked into one
// shared CallLog, so a test sees the order across all of them. Any thread.

#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/windows/IQuorvelClientWindowManager.h"
#include "support/NeutralClientManager.h"

#include "services/IQuorvelSettingsService.h"
#include "services/metrics/IMetricService.h"

#include "support/FakeTarnikViewer.h"

#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerUserSetting.h"

#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace app::testsupport {

inline constexpr auto kWaitLimit = std::chrono::seconds(10);

inline std::string boolText(bool value) {
    return value ? "true" : "false";
}

// What the fakes were asked, in order, with a bounded wait for an entry.
class CallLog {
public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    [[nodiscard]] int count(const std::string &call) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    // True once |call| has been made |times| times, false when the wait ran out first.
    bool waitFor(const std::string &call, int times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, kWaitLimit, [&] { return std::count(calls_.begin(), calls_.end(), call) >= times; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// A log handler that keeps every record in a RecordingHandler and lets a test wait for a message.
class WaitableLog final : public platform::logging::LogHandler {
public:
    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();

    [[nodiscard]] platform::logging::Level logLevel() const override { return records->logLevel(); }
    void setLogLevel(platform::logging::Level level) override { records->setLogLevel(level); }
    [[nodiscard]] platform::logging::Metadata metadata() const override { return records->metadata(); }
    void setMetadata(platform::logging::Metadata metadata) override { records->setMetadata(std::move(metadata)); }
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &key) const override {
        return records->metadataValue(key);
    }
    void setMetadataValue(const std::string &key, std::optional<platform::logging::MetadataValue> value) override {
        records->setMetadataValue(key, std::move(value));
    }
    void log(const platform::logging::LogRecord &record) override {
        records->log(record);
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    // True once a record "<level> <message>" has been written |times| times.
    bool waitFor(platform::logging::Level level, const std::string &message, int times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] {
            int found = 0;
            for (const auto &e : records->entries()) {
                found += e.level == level && e.message == message ? 1 : 0;
            }
            return found >= times;
        });
    }
    bool waitForPrefix(platform::logging::Level level, const std::string &prefix) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return records->containsPrefix(level, prefix); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The viewer: records the calls the orchestrator makes, answers as scripted, sends custom-channel messages to
// |sender| and delivers what arrives (onReceivedCustomChannelMessage) to its delegate, as the real viewer does.
class ScriptedViewer final : public viewer::testsupport::FakeTarnikViewer, public viewer::CustomChannelMessageReceiver {
public:
    explicit ScriptedViewer(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    std::shared_ptr<viewer::CustomChannelMessageSender> sender;
    viewer::ViewerCommandResult startResult;
    std::function<void()> duringStart; // what the viewer reports before its start returns
    viewer::ViewerCommandResult shortcutResult;
    viewer::ViewerCommandResult userSettingsResult;
    viewer::ViewerCommandResult performanceResult;
    // The answer of the window, mouse, toolbar and application-switch commands.
    viewer::ViewerCommandResult commandResult;
    // What the last start was given, and the session alerts shown (read them once the calls have returned).
    std::shared_ptr<viewer::ViewerClientInfo> lastClient;
    std::shared_ptr<viewer::ViewerConfiguration> lastConfig;
    std::vector<std::shared_ptr<viewer::ViewerInfoJobItem>> alerts;
    bool windowVisible = true;
    bool fullscreen = false;
    bool multiMonitor = false;
    int windowLevel = 0;
    std::int64_t connectToFirstFrame = 0;

    // Runs |callback| with the delegate on a thread of the viewer's own and returns when it has returned.
    void callBack(const std::function<void(viewer::TarnikViewerDelegate &)> &callback) {
        auto target = tarnikViewerDelegate();
        ASSERT_TRUE(target) << "no delegate";
        std::thread thread([&] { callback(*target); });
        thread.join();
    }

    std::shared_ptr<viewer::TarnikViewerDelegate> tarnikViewerDelegate() const override {
        std::lock_guard lock(mutex_);
        return delegate;
    }
    void setTarnikViewerDelegate(std::shared_ptr<viewer::TarnikViewerDelegate> d) override {
        std::lock_guard lock(mutex_);
        delegate = std::move(d);
    }
    viewer::ViewerCommandResult
    sendCustomChannelMessage(const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override {
        return sender ? sender->sendCustomChannelMessage(channel, data)
                      : viewer::ViewerCommandResult::failed("no connection");
    }
    void onReceivedCustomChannelMessage(
        const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override {
        if (auto target = tarnikViewerDelegate()) {
            target->onReceivedCustomChannelMessage(channel, data);
        }
    }
    platform::async::Task<viewer::ViewerCommandResult> start(
        std::shared_ptr<viewer::ViewerClientInfo> client,
        std::shared_ptr<viewer::ViewerConfiguration> config,
        bool isReconnect) override {
        {
            std::lock_guard lock(mutex_);
            lastClient = std::move(client);
            lastConfig = std::move(config);
        }
        log_->add("viewer.start(isReconnect: " + boolText(isReconnect) + ")");
        if (duringStart) {
            duringStart();
        }
        co_return startResult;
    }
    void notifyShutdown() override { log_->add("viewer.notifyShutdown()"); }
    viewer::ViewerCommandResult updateStreamingWindowState(viewer::ViewerStreamingWindowStateAction to) override {
        log_->add("viewer.updateStreamingWindowState(" + std::string(viewer::description(to)) + ")");
        return commandResult;
    }
    viewer::ViewerCommandResult triggerRelativeMouseMode() override {
        log_->add("viewer.triggerRelativeMouseMode()");
        return commandResult;
    }
    viewer::ViewerCommandResult toggleToolbarVisibility(bool isVisible) override {
        log_->add("viewer.toggleToolbarVisibility(" + boolText(isVisible) + ")");
        return commandResult;
    }
    viewer::ViewerCommandResult triggerSwitchApp() override {
        log_->add("viewer.triggerSwitchApp()");
        return commandResult;
    }
    bool updateStreamingViewSize(const std::shared_ptr<const viewer::ViewerDisplayResolution> &resolution) override {
        log_->add("viewer.updateStreamingViewSize(" + (resolution ? resolution->name() : std::string("none")) + ")");
        return true;
    }
    void updateRegionalSettingsEnabled(bool enabled) override {
        log_->add("viewer.updateRegionalSettingsEnabled(" + boolText(enabled) + ")");
    }
    void showInfoNotification(
        const std::string &title, const std::string &message, std::optional<std::string> jobTag) override {
        log_->add("viewer.showInfoNotification(" + title + ", " + message + ", " + jobTag.value_or("none") + ")");
    }
    void showSessionAlertWindow(const std::shared_ptr<viewer::ViewerInfoJobItem> &item) override {
        std::lock_guard lock(mutex_);
        alerts.push_back(item);
    }
    viewer::ViewerCommandResult stop(bool shouldNavigateHome) override {
        log_->add("viewer.stop(" + boolText(shouldNavigateHome) + ")");
        return viewer::ViewerCommandResult::failed("stop");
    }
    viewer::ViewerCommandResult stopAndEndSession(bool shouldNavigateHome) override {
        log_->add("viewer.stopAndEndSession(" + boolText(shouldNavigateHome) + ")");
        return viewer::ViewerCommandResult::failed("stopAndEndSession");
    }
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override {
        log_->add("viewer.showTransitionMessage(" + boolText(show) + ", " + text + ", " + boolText(showProgress) + ")");
    }
    void showInfoNotification(const std::string &title, const std::string &message) override {
        log_->add("viewer.showInfoNotification(" + title + ", " + message + ")");
    }
    viewer::ViewerCommandResult showUserSettingsUI() override {
        log_->add("viewer.showUserSettingsUI()");
        return userSettingsResult;
    }
    viewer::ViewerCommandResult showPerformanceWindow() override {
        log_->add("viewer.showPerformanceWindow()");
        return performanceResult;
    }
    viewer::ViewerCommandResult sendShortcut(const viewer::ViewerShortcut &shortcut) override {
        log_->add("viewer.sendShortcut(" + shortcut.description() + ")");
        return shortcutResult;
    }
    void setAllToolBarItemsEnabled(bool to) override {
        log_->add("viewer.setAllToolBarItemsEnabled(" + boolText(to) + ")");
    }
    viewer::ViewerStreamingWindowState getStreamingWindowState() override {
        return {windowVisible, fullscreen, multiMonitor, false, {}, windowLevel};
    }
    std::int64_t getConnectToFirstFrameDuration() override { return connectToFirstFrame; }

private:
    std::shared_ptr<CallLog> log_;
    mutable std::mutex mutex_;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class RecordingWindowManager final : public IQuorvelClientWindowManager {
public:
    explicit RecordingWindowManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    void configure(const std::shared_ptr<IQuorvelClientManager> &clientManager) override {}
    void activateMainWindow() override { log_->add("windows.activateMainWindow()"); }
    void minimizeMainWindow() override { log_->add("windows.minimizeMainWindow()"); }
    void hideMainWindow() override {}
    void showMainWindow() override {}
    void navigateTo(const std::string &route, const NavParams &params) override {}
    std::shared_ptr<IViewController> getCurrentViewController() override { return {}; }
    void showSwitchUserWindow(const std::vector<std::string> &instanceUsers) override {}
    void showClientOptionWindow() override {}
    void showFleetLoginModal(UserLoginType userLoginType) override {}
    void showLogonWindow(UserLoginType userLoginType, const std::vector<std::string> &instanceUsers) override {
        static const char *const kinds[] = {"Password", "Smartcard", "PasswordAndSmartcard"};
        std::string users;
        for (const auto &user : instanceUsers) {
            users += (users.empty() ? "" : ",") + user;
        }
        log_->add(
            std::string("windows.showLogonWindow(") + kinds[static_cast<int>(userLoginType)] + ", [" + users + "])");
    }
    void showUserSettingsUI() override {}
    bool openFileBrowser() override { return false; }
    void openSystemBrowser(const std::optional<platform::foundation::Url> &url) override {}
    void showThirdPartyNoticesWindow() override {}
    void showPerformanceWindow() override {}
    void showAboutAppWindow() override {}
    void showFeedbackWindow() override {}
    void showEndUserLicenseAgreement() override {}
    void closeModalWindow() override {}
    void closeSwitchUserWindow() override {}
    void closeClientOptionWindow() override {}
    bool showReconnectAlert(const std::string &message) override { return false; }
    void refreshLocalization(const std::string &code) override {}
    void onAppLaunchStreamingStarted() override {}

private:
    std::shared_ptr<CallLog> log_;
};

class RecordingMenuManager final : public IApplicationMenuManager {
public:
    explicit RecordingMenuManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void setClientManager(std::shared_ptr<IQuorvelClientManager>) override { log_->add("menus.setClientManager()"); }
    void showViewerMenu() override { log_->add("menus.showViewerMenu()"); }
    void showApplicationMenu() override { log_->add("menus.showApplicationMenu()"); }
    void renderMenus() override { log_->add("menus.renderMenus()"); }
    void setViewerMenuItemsEnabled(bool to) override {
        log_->add("menus.setViewerMenuItemsEnabled(" + boolText(to) + ")");
    }

private:
    std::shared_ptr<CallLog> log_;
};

class FakeCertificateManager final : public ICertificateBasedAuthManager {
public:
    explicit FakeCertificateManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    std::atomic<bool> configured = false;

    void configure(const std::string &, const services::InboundEncryptionContextModel &) override {}
    bool isConfigured() override { return configured; }
    void clear() override { log_->add("certificates.clear()"); }
    platform::async::Task<void> preWarmCertificate() override { co_return; }
    void sendCertificate() override { log_->add("certificates.sendCertificate()"); }

private:
    std::shared_ptr<CallLog> log_;
};

// The client manager: records the calls the orchestrator makes and answers the session facts it is given.
class RecordingClientManager final : public ::testsupport::NeutralClientManager {
public:
    explicit RecordingClientManager(const std::shared_ptr<CallLog> &log)
        : windows(std::make_shared<RecordingWindowManager>(log)), menus(std::make_shared<RecordingMenuManager>(log)),
          log_(log) {}

    std::shared_ptr<RecordingWindowManager> windows;
    std::shared_ptr<RecordingMenuManager> menus;
    std::optional<std::string> applicationId;
    std::optional<double> clickTime;
    bool builder = false;
    bool domainJoined = false;
    bool lifecycleHook = false;
    bool onDemand = false;
    bool applicationSettings = false;
    viewer::ViewerRegionalSettings current{{"en_US", "English"}, {"UTC", "UTC"}, {"en-US", "US keyboard"}};
    viewer::ViewerRegionalSettingsMetadata supported{{"English", "Deutsch"}, {"UTC"}, {"US keyboard"}};

    std::shared_ptr<IApplicationMenuManager> applicationMenuManager() override { return menus; }
    std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() override { return windows; }
    void setAppLaunchStreamingInProgress(bool inProgress) override {
        log_->add("client.setAppLaunchStreamingInProgress(" + boolText(inProgress) + ")");
    }
    viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) override {
        log_->add("client.stopViewer(" + boolText(endSession) + ", " + boolText(shouldNavigateHome) + ")");
        return {};
    }
    void reconnect(viewer::ViewerDisconnectReason disconnectReason) override {
        log_->add("client.reconnect(" + std::string(viewer::description(disconnectReason)) + ")");
    }
    void showErrorPage(const ErrorViewModel &error) override {
        log_->add(
            "client.showErrorPage(" + error.errorTitle + ", " + error.errorDescription + ", " +
            (error.errorReturnAction == ReturnAction::navigateHome ? "home" : "back") + ", code " +
            error.errorCode.value_or("none") + ", status " + error.errorStatusCode.value_or("none") +
            ", troubleshooting " + boolText(error.errorTroubleshootingEnabled) + ")");
    }
    void closeSession(bool endSession, bool shouldNavigateHome) override {
        log_->add("client.closeSession(" + boolText(endSession) + ", " + boolText(shouldNavigateHome) + ")");
    }
    void onApplicationsAdded(const std::vector<platform::datachannel::Application> &applications) override {
        std::string ids;
        for (const auto &a : applications) {
            ids += (ids.empty() ? "" : ",") + a.appId;
        }
        log_->add("client.onApplicationsAdded([" + ids + "])");
    }
    void onApplicationsRemoved(const std::vector<std::string> &applicationIds) override {
        std::string ids;
        for (const auto &a : applicationIds) {
            ids += (ids.empty() ? "" : ",") + a;
        }
        log_->add("client.onApplicationsRemoved([" + ids + "])");
    }
    void onApplicationsCleared() override { log_->add("client.onApplicationsCleared()"); }
    platform::async::Task<void> persistRegionalSettingsAsync(viewer::ViewerRegionalSettings s) override {
        log_->add(
            "client.persistRegionalSettingsAsync(" + s.locale.key + "=" + s.locale.value + ", " + s.timezone.key + "=" +
            s.timezone.value + ", " + s.inputMethod.key + "=" + s.inputMethod.value + ")");
        co_return;
    }
    viewer::ViewerRegionalSettingsMetadata getSupportedRegionalSettings() override { return supported; }
    viewer::ViewerRegionalSettings getCurrentRegionalSettings() override {
        log_->add("client.getCurrentRegionalSettings()");
        return current;
    }
    viewer::ViewerRegionalSettings makeRegionalSettings(
        const std::string &locale, const std::string &timezone, const std::string &inputMethod) override {
        log_->add("client.makeRegionalSettings(" + locale + ", " + timezone + ", " + inputMethod + ")");
        return {{"code:" + locale, locale}, {"code:" + timezone, timezone}, {"code:" + inputMethod, inputMethod}};
    }
    void updateSupportedRegionalSettings(const platform::datachannel::GetSupportedRegionalSettingsMessage &m) override {
        log_->add("client.updateSupportedRegionalSettings(success " + boolText(m.success) + ")");
    }
    void handleShortcut(const viewer::ViewerShortcut &shortcut) override {
        log_->add("client.handleShortcut(" + shortcut.description() + ")");
    }
    bool isBuilderSession() override { return builder; }
    bool isApplicationSettingsEnabled() override { return applicationSettings; }
    bool isOnDemandSession() override { return onDemand; }
    bool isDomainJoinedSession() override { return domainJoined; }
    bool isLifecycleHookEnabled() override { return lifecycleHook; }
    void setIsReconnect(bool isReconnect) override {
        log_->add("client.setIsReconnect(" + boolText(isReconnect) + ")");
    }
    std::optional<std::string> getApplicationId() override { return applicationId; }
    std::optional<double> getApplicationClickTimeInUtc() override { return clickTime; }
    void setSelectedDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &r) override {
        log_->add("client.setSelectedDisplayResolution(" + (r ? r->name() : std::string("none")) + ")");
    }
    void setShowStreamingWindowToolbar(bool show) override {
        log_->add("client.setShowStreamingWindowToolbar(" + boolText(show) + ")");
    }
    void setEffectiveRegionalSettingsToCurrentRegionalSettings(
        const std::optional<platform::datachannel::RegionalSettings> &s) override {
        log_->add(
            "client.setEffectiveRegionalSettingsToCurrentRegionalSettings(" +
            (s ? s->locale.value_or("-") + ", " + s->timezone.value_or("-") + ", " + s->inputMethod.value_or("-")
               : std::string("none")) +
            ")");
    }

private:
    std::shared_ptr<CallLog> log_;
};

class RecordingSettingsService final : public services::IQuorvelSettingsService {
public:
    explicit RecordingSettingsService(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    bool silentUpdatesEnabled() override { return true; }
    std::optional<std::string> lastAccessedRegion() override { return {}; }
    void setLastAccessedRegion(const std::optional<std::string> &region) override {}
    void setLastReleaseNotes(const std::string &notes) override {}
    void setLastAppVersion(const std::string &version) override {}
    bool clientLogUploadEnabled() override { return false; }
    void setClientLogUploadEnabled(bool enabled) override {}
    bool endUserAgreementAccepted() override { return false; }
    void setEndUserAgreementAccepted(bool accepted) override {}
    std::optional<std::string> savedStartUrl() override { return {}; }
    void setSavedStartUrl(const std::string &url) override {}
    bool rememberAudioVideoSettingsForEachSession() override { return false; }
    bool microphoneEnabled() override { return false; }
    bool webcamEnabled() override { return false; }
    std::string lastActiveWebcamName() override { return {}; }
    std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() override { return {}; }
    std::string displayStreamingMode() override { return {}; }
    bool keyboardOptionKeyAsAltKey() override { return false; }
    bool keyboardCommandKeyAsControlKey() override { return false; }
    bool setViewerSetting(const viewer::ViewerUserSetting &value) override {
        log_->add("settings.setViewerSetting(" + std::to_string(static_cast<int>(value.settingCase())) + ")");
        return true;
    }

private:
    std::shared_ptr<CallLog> log_;
};

// Every metric as "count <name> <value>[ <dimension>=<value>]" or "time <name> <value> <unit>".
class RecordingMetrics final : public services::IMetricService {
public:
    explicit RecordingMetrics(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    void emitCount(const std::string &name, double value, const services::MetricDimensionList &dimensions) override {
        std::ostringstream line;
        line << "count " << name << " " << value;
        for (const auto &d : dimensions) {
            line << " " << d.name.value_or("") << "=" << d.value.value_or("");
        }
        log_->add(line.str());
    }
    void emitSuccess(const std::string &name, const services::MetricDimensionList &) override {}
    void emitError(const std::string &name, const services::MetricDimensionList &dimensions) override {
        log_->add("error " + name + (dimensions.empty() ? "" : " dims"));
    }
    void emitTime(
        const std::string &name,
        double value,
        const services::MetrivoClientTypes::StandardUnit &unit,
        const services::MetricDimensionList &dimensions) override {
        std::ostringstream line;
        line << "time " << name << " " << value << " " << unit.rawValue() << (dimensions.empty() ? "" : " dims");
        log_->add(line.str());
    }
    void emitTime(
        const std::string &name,
        services::Timestamp,
        double value,
        const services::MetrivoClientTypes::StandardUnit &unit,
        const services::MetricDimensionList &dimensions) override {
        emitTime(name, value, unit, dimensions);
    }

protected:
    void instrumentErased(
        const std::function<void()> &function, const std::string &, const services::MetricDimensionList &) override {
        function();
    }
    platform::async::Task<void> instrumentAsyncErased(
        std::function<platform::async::Task<void>()> function, std::string, services::MetricDimensionList) override {
        auto task = function();
        co_await std::move(task);
    }

private:
    std::shared_ptr<CallLog> log_;
};

#pragma GCC diagnostic pop

} // namespace app::testsupport
