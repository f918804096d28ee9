#pragma once

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"

#include "NeutralClientManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/UIUtility.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSettingsService.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/foundation/Bundle.h"
#include "platform/logging/LogHandler.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/web/WebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A temporary home, the application's resources as the main bundle (version "1.2.3"), every log record
// captured, and a fresh headless application.
class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        // The factory ignores the logger's label and hands out the one handler, so records from
        // differently named loggers land in a single list. The lambda holds its own shared_ptr, so
        // the handler lives as long as the factory does.
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        useBundle(
            {{"CFBundleIdentifier", "com.quorvel.client.tests"}, {"CFBundleVersion", "1.2.3"}}, QUORVEL_APP_RESOURCES);
        platform::ui::Application::shared().resetForTesting();
    }
    void TearDown() override {
        platform::ui::Application::shared().resetForTesting();
        // SetUp installs no web engine factory; clearing it here covers the tests that set their
        // own.
        platform::web::WebEngine::setFactory({});
        platform::foundation::Bundle::setMain(nullptr);
        platform::logging::LogManager::resetForTesting();
    }

    // Static and separate from SetUp so that a test can swap in another bundle midway, for
    // instance one with a different version; TearDown drops whichever is current.
    static void useBundle(platform::foundation::Bundle::Info info, const std::filesystem::path &folder) {
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(std::move(info), folder));
    }

    // Built with the fixture object, before SetUp, and destroyed after TearDown, so the folder
    // outlasts the cleanup above.
    TempHome home;
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
};

// Calls |show|, which runs a modal session, and runs |during| from inside it; then ends the session where |during|
// left it running, so that show() returns whatever |during| found.
inline void whileShown(const std::function<void()> &show, std::function<void()> during) {
    // Posted before show() because show() blocks: the task can run only once the modal session
    // starts working through the main executor's queue.
    platform::async::MainExecutor::shared().post([during = std::move(during)] {
        // A destructor ends the session even when |during| returns early or throws; otherwise
        // show() would keep blocking. The check skips stopModal() when |during| has already closed
        // the window.
        struct EndSession {
            ~EndSession() {
                if (platform::ui::Application::shared().isModalSessionRunning()) {
                    platform::ui::Application::shared().stopModal();
                }
            }
        } end;
        during();
    });
    show();
}

// Records the URLs the application asked the desktop to open (https only reach it, as in the program).
struct BrowserRecorder {
    // Shared with the closure below, so URLs still arrive here from a utility that was handed away
    // or from a copy of this recorder.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    // Read at each call, so setting *accept to false also changes the answer of a utility already
    // in use.
    std::shared_ptr<bool> accept = std::make_shared<bool>(true);
    [[nodiscard]] std::shared_ptr<app::UIUtility> uiUtility() const {
        return std::make_shared<app::UIUtility>(
            [opened = opened, accept = accept](const platform::foundation::Url &url) {
                // Recorded before the answer is given, so refused URLs are listed too.
                opened->push_back(url.absoluteString());
                return *accept;
            });
    }
};

// Records the two values the windows write; every other setting reads as its default.
class FakeSettingsService final : public services::IQuorvelSettingsService {
public:
    // One "Name=true" or "Name=false" entry per setter call, in call order, repeats included.
    // Assigning the fields below directly adds no entry, which lets a test seed a starting state.
    std::vector<std::string> writes;
    bool eulaAccepted = false;
    bool logUpload = false;
    bool clientLogUploadEnabled() override { return logUpload; }
    void setClientLogUploadEnabled(bool value) override {
        logUpload = value;
        writes.push_back(std::string("ClientLogUploadEnabled=") + (value ? "true" : "false"));
    }
    bool endUserAgreementAccepted() override { return eulaAccepted; }
    void setEndUserAgreementAccepted(bool value) override {
        eulaAccepted = value;
        writes.push_back(std::string("EndUserAgreementAccepted=") + (value ? "true" : "false"));
    }
    bool silentUpdatesEnabled() override { return true; }
    std::optional<std::string> lastAccessedRegion() override { return std::nullopt; }
    // The setters with empty bodies discard their value: after setSavedStartUrl("x"),
    // savedStartUrl() still gives nullopt.
    void setLastAccessedRegion(const std::optional<std::string> &) override {}
    void setLastReleaseNotes(const std::string &) override {}
    void setLastAppVersion(const std::string &) override {}
    std::optional<std::string> savedStartUrl() override { return std::nullopt; }
    void setSavedStartUrl(const std::string &) override {}
    bool rememberAudioVideoSettingsForEachSession() override { return false; }
    bool microphoneEnabled() override { return false; }
    bool webcamEnabled() override { return false; }
    std::string lastActiveWebcamName() override { return {}; }
    std::shared_ptr<const viewer::ViewerDisplayResolution> displayResolution() override {
        return viewer::ViewerDisplayResolution::AdaptiveDisplayResolution();
    }
    std::string displayStreamingMode() override { return "BestQuality"; }
    bool keyboardOptionKeyAsAltKey() override { return false; }
    bool keyboardCommandKeyAsControlKey() override { return false; }
    bool setViewerSetting(const viewer::ViewerUserSetting &) override { return false; }
};

class FakeClientManager final : public testsupport::NeutralClientManager {
public:
    // Held weakly, so this fake does not keep the window manager alive. Unset and expired look the
    // same to callers: lock() yields null.
    std::weak_ptr<app::IQuorvelClientWindowManager> windowManager;
    std::vector<std::pair<std::string, std::string>> languageChanges;
    int agreementsAccepted = 0;
    std::shared_ptr<app::IQuorvelClientWindowManager> quorvelClientWindowManager() override {
        return windowManager.lock();
    }
    // Notes the (from, to) pair only; no language is switched.
    void changeLanguage(const std::string &from, const std::string &to) override {
        languageChanges.emplace_back(from, to);
    }
    void onEndUserAgreementAccepted() override { ++agreementsAccepted; }
};

} // namespace testsupport
