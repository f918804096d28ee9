#pragma once

#include "platform/testing/TempFolder.h"

#include "app/IQuorvelClientManager.h"
#include "app/IQuorvelClientWindowManager.h"
#include "app/IQuorvelSettingsService.h"
#include "app/UIUtility.h"

#include "common/LogManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/logging/LogHandler.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/web/WebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Every record of every logger, kept in order.
class CapturedLog final : public platform::logging::LogHandler {
public:
    struct Line {
        platform::logging::Level level;
        std::string message;
    };

    [[nodiscard]] platform::logging::Level logLevel() const override { return platform::logging::Level::trace; }
    void setLogLevel(platform::logging::Level) override {}
    [[nodiscard]] platform::logging::Metadata metadata() const override { return {}; }
    void setMetadata(platform::logging::Metadata) override {}
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &) const override {
        return std::nullopt;
    }
    void setMetadataValue(const std::string &, std::optional<platform::logging::MetadataValue>) override {}
    void log(const platform::logging::LogRecord &record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({record.level, std::string(record.message)});
    }

    [[nodiscard]] std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    [[nodiscard]] int count(platform::logging::Level level, const std::string &message) const {
        auto all = lines();
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const Line &l) { return l.level == level && l.message == message; }));
    }
    [[nodiscard]] bool contains(platform::logging::Level level, const std::string &message) const {
        return count(level, message) > 0;
    }
    [[nodiscard]] bool containsPrefix(platform::logging::Level level, const std::string &prefix) const {
        auto all = lines();
        return std::any_of(
            all.begin(), all.end(), [&](const Line &l) { return l.level == level && l.message.rfind(prefix, 0) == 0; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// A temporary home, the application's resources as the main bundle (version "1.2.3"), every log record
// captured, and a fresh headless application.
class AppWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        common::LogManager::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        useBundle(
            {{"CFBundleIdentifier", "com.quorvel.client.tests"}, {"CFBundleVersion", "1.2.3"}}, QUORVEL_APP_RESOURCES);
        platform::ui::Application::shared().resetForTesting();
    }
    void TearDown() override {
        platform::ui::Application::shared().resetForTesting();
        platform::web::WebEngine::setFactory({});
        platform::foundation::Bundle::setMain(nullptr);
        common::LogManager::resetForTesting();
    }

    static void useBundle(platform::foundation::Bundle::Info info, const std::filesystem::path &folder) {
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(std::move(info), folder));
    }

    TempHome home;
    std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
};

// Records the URLs the application asked the desktop to open (https only reach it, as in the program).
struct BrowserRecorder {
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<bool> accept = std::make_shared<bool>(true);
    [[nodiscard]] std::shared_ptr<app::UIUtility> uiUtility() const {
        return std::make_shared<app::UIUtility>(
            [opened = opened, accept = accept](const platform::foundation::Url &url) {
                opened->push_back(url.absoluteString());
                return *accept;
            });
    }
};

class FakeSettingsService final : public app::IQuorvelSettingsService {
public:
    std::vector<std::string> writes;
    bool eulaAccepted = false;
    bool logUpload = false;
    bool isLogUploadEnabled() override { return logUpload; }
    void setIsLogUploadEnabled(bool value) override {
        logUpload = value;
        writes.push_back(std::string("ClientLogUploadEnabled=") + (value ? "true" : "false"));
    }
    bool isEulaAccepted() override { return eulaAccepted; }
    void setIsEulaAccepted(bool value) override {
        eulaAccepted = value;
        writes.push_back(std::string("EndUserAgreementAccepted=") + (value ? "true" : "false"));
    }
};

class FakeClientManager final : public app::IQuorvelClientManager {
public:
    std::weak_ptr<app::IQuorvelClientWindowManager> windowManager;
    std::vector<std::pair<std::string, std::string>> languageChanges;
    std::shared_ptr<app::IQuorvelClientWindowManager> quorvelClientWindowManager() override {
        return windowManager.lock();
    }
    void changeLanguage(const std::string &from, const std::string &to) override {
        languageChanges.emplace_back(from, to);
    }
};

} // namespace testsupport
