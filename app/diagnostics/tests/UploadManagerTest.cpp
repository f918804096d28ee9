#include "app/diagnostics/QuorvelLogFileUploadManager.h"
#include "app/diagnostics/QuorvelPresignedUpload.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace app::uploadmanagertest {

using platform::logging::Level;
namespace fs = std::filesystem;
using namespace std::chrono;

class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "test"; }
    std::string getClientId() override { return "0F4C2B4E-55C3-4F0A-9D43-1E2A3B4C5D6E"; }
};

std::vector<std::string> names(const fs::path &folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class UploadManagerTest : public ::testing::Test {
protected:
    UploadManagerTest() {
        sim.reset();
        platform::net::UrlSessionConfiguration configuration;
        configuration.caFile = sim.caFile();
        configuration.timeoutInterval = seconds(10);
        auto session = platform::net::UrlSession::create(configuration);
        LogUploadEndpoints endpoints;
        endpoints.production = sim.readyText("uploads", "endpoint");
        fetcher = std::make_shared<QuorvelPresignedUrlFetcher>(
            ::testsupport::recordingLogger(stepLog), std::make_shared<FixedClientId>(), endpoints, session);
        uploader = std::make_shared<QuorvelLogFileStowaUploader>(::testsupport::recordingLogger(stepLog), session);
    }

    std::unique_ptr<QuorvelLogFileUploadManager> make(std::shared_ptr<IQuorvelPresignedUrlFetcher> f = nullptr) {
        return std::make_unique<QuorvelLogFileUploadManager>(
            ::testsupport::recordingLogger(log),
            f ? f : fetcher,
            uploader,
            [] { return false; },
            settings,
            QuorvelLogFileUploadManager::Options{home(), &clock, [this] { return now; }});
    }
    [[nodiscard]] fs::path home() const { return folder.path() / "home"; }
    fs::path write(
        const std::string &relative,
        const std::string &contents = "x",
        std::optional<system_clock::time_point> modified = std::nullopt) {
        fs::path path = home() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << contents;
        if (modified) {
            fs::last_write_time(path, file_clock::from_sys(*modified));
        }
        return path;
    }
    std::vector<std::string> uploadedKeys() {
        std::vector<std::string> keys;
        for (const auto &upload : sim.uploads()) {
            for (const auto &part : *upload.find("parts")->ifArray()) {
                if (const auto *filename = part.find("filename"); filename != nullptr && filename->ifString()) {
                    keys.push_back(*filename->ifString());
                }
            }
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    ::testsupport::Simulator &sim = ::testsupport::Simulator::shared();
    ::testsupport::TempFolder folder;
    std::shared_ptr<platform::foundation::UserDefaults> defaults =
        std::make_shared<platform::foundation::UserDefaults>(folder.path() / "defaults.json");
    std::shared_ptr<::testsupport::RecordingHandler> settingsLog;
    std::shared_ptr<services::QuorvelSettingsService> settings = std::make_shared<services::QuorvelSettingsService>(
        std::make_shared<services::JsonConverterService>(),
        std::make_shared<services::QuorvelUserSettingCategoryProvider>(),
        defaults,
        ::testsupport::recordingLogger(settingsLog));
    std::shared_ptr<::testsupport::RecordingHandler> stepLog;
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<QuorvelPresignedUrlFetcher> fetcher;
    std::shared_ptr<QuorvelLogFileStowaUploader> uploader;
    platform::async::ManualClock clock;
    system_clock::time_point now = system_clock::time_point(seconds(1800000000));
};

using Names = std::vector<std::string>;

TEST_F(UploadManagerTest, PassesAtStartAndEveryIntervalOnlyWhileAllowed) {
    write("metrics/metrics_x_1.log");
    write("logs/client/client_x_2.log");
    write("logs/client/client.log", "live");
    write("crashes/crash_x_3.dmp");
    auto manager = make();
    manager->startMetricsUpload();
    manager->startLogsUpload();
    manager->startLogsUpload();
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_TRUE(log->contains(Level::info, "upload metrics not allowed by customer"));
    EXPECT_TRUE(log->contains(Level::info, "upload logs not allowed by customer"));
    EXPECT_EQ(log->entries().size(), 2u) << "one line each, nothing touched";
    EXPECT_FALSE(fs::exists(home() / "metrics/archive"));

    settings->setClientLogUploadEnabled(true);
    log->clear();
    clock.advance(seconds(299));
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_TRUE(log->entries().empty()) << "no pass before 300 s";
    clock.advance(seconds(1));
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_EQ(uploadedKeys(), Names{"metrics_x_1.log"});
    EXPECT_EQ(names(home() / "metrics/archive"), Names{"metrics_x_1.log"});
    EXPECT_TRUE(log->contains(Level::info, "metrics_x_1.log uploaded and archived successfully"));
    EXPECT_EQ(names(home() / "logs/client"), (Names{"client.log", "client_x_2.log"})) << "logs wait for their hour";

    clock.advance(seconds(3300));
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_EQ(uploadedKeys(), (Names{"client_x_2.log", "metrics_x_1.log"}));
    EXPECT_EQ(names(home() / "logs/client"), (Names{"archive", "client.log"})) << "the live file stays";
    EXPECT_TRUE(log->containsPrefix(Level::error, "Error reading log files: ")) << "the missing mivo folder";
    EXPECT_EQ(names(home() / "crashes"), Names{"crash_x_3.dmp"}) << "crashes are never touched";
    EXPECT_EQ(clock.pendingTimers(), 2u) << "one repeating timer per pass, however often started";
}

TEST_F(UploadManagerTest, FileNamesGiveTheThirdPartAsTimeStamp) {
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"label.log", std::nullopt},
        {"a_b.log", std::nullopt},
        {"a_b_c.log", "c"},
        {"a__b__c.log", "c"},
        {"a_b_c_d.log", "c"},
        {"x_y_z.log.log", "z"},
        {"p_q_r", "r"},
        {"m_n.o_p", std::nullopt},
        {".hidden_a_b.log", std::nullopt},
    };
    for (const auto &[name, _] : cases) {
        write(std::string("metrics/") + name);
    }
    fs::create_directories(home() / "metrics/archive");
    auto manager = make();
    auto files = manager->getLogFileInfoList(home() / "metrics");
    ASSERT_TRUE(files);
    std::map<std::string, LogFileInfo> found;
    for (const auto &file : *files) {
        found[file.fileName] = file;
    }
    for (const auto &[name, timeStamp] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), timeStamp ? 1u : 0u);
        if (timeStamp) {
            EXPECT_EQ(found[name].timeStamp, *timeStamp);
            EXPECT_EQ(found[name].url, (home() / "metrics" / name).string());
        }
    }
    EXPECT_EQ(found["x_y_z.log.log"].fileExtension, "log");
    EXPECT_EQ(found["p_q_r"].fileExtension, "");
    EXPECT_EQ(found.size(), 5u) << "nor the archive folder";

    fs::create_symlink(home() / "gone", home() / "metrics/dangling_a_b.log");
    EXPECT_FALSE(manager->getLogFileInfoList(home() / "metrics")) << "one unreadable entry stops the folder";
    EXPECT_TRUE(log->containsPrefix(Level::error, "Error reading log files: "));
}

TEST_F(UploadManagerTest, ArchiveIsReplacedAndCleanedByAgeAndFailedArchivingIsReported) {
    settings->setClientLogUploadEnabled(true);
    write("metrics/metrics_a_1.log", "new");
    write("metrics/archive/metrics_a_1.log", "old", now);
    auto manager = make();
    manager->startMetricsUpload();
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_EQ(names(home() / "metrics/archive"), Names{"metrics_a_1.log"});
    std::ifstream archived(home() / "metrics/archive/metrics_a_1.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(archived), {}), "new");
    EXPECT_TRUE(log->contains(Level::debug, "Deleted existing file: metrics_a_1.log"));

    // Ages against the wall clock, hidden entries too (called directly: a pass cleans while its uploads run).
    write("metrics/archive/exactly_30_days.log", "", now - seconds(2592000));
    write("metrics/archive/a_second_more.log", "", now - seconds(2592001));
    write("metrics/archive/.hidden_old", "", now - seconds(2592001));
    fs::create_directories(home() / "metrics/archive/old_folder");
    fs::last_write_time(home() / "metrics/archive/old_folder", file_clock::from_sys(now - seconds(2592001)));
    manager->cleanupArchiveFolder(home() / "metrics/archive");
    EXPECT_EQ(names(home() / "metrics/archive"), (Names{"exactly_30_days.log", "metrics_a_1.log"}));
    EXPECT_TRUE(log->contains(Level::info, "Deleted: " + (home() / "metrics/archive/a_second_more.log").string()));

    // An archive that cannot be made: the upload happened, and the task says the file was not archived.
    fs::remove_all(home() / "logs/client/archive");
    write("logs/client/client_b_2.log");
    write("logs/client/archive", "a file where the folder should be");
    fs::create_directories(home() / "logs/mivo");
    log->clear();
    manager->startLogsUpload();
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_TRUE(log->containsPrefix(Level::error, "Error archiving file client_b_2.log: "));
    EXPECT_FALSE(log->contains(Level::info, "client_b_2.log uploaded and archived successfully"));
    EXPECT_TRUE(log->containsPrefix(Level::error, "uploaded file: client_b_2.log could not be archived"));
    EXPECT_TRUE(fs::exists(home() / "logs/client/client_b_2.log")) << "it stays for the next pass";
    EXPECT_TRUE(log->containsPrefix(Level::error, "Error cleaning up archive folder: file://"));
}

// Holds every fetch until the test lets it go.
class HeldFetcher final : public IQuorvelPresignedUrlFetcher {
public:
    void fetchPresignedURL(
        LogType, const LogFileInfo &, bool, std::function<void(PresignedPostResult)> completion) override {
        std::lock_guard lock(mutex);
        held.push_back(std::move(completion));
        ++started;
        maximum = std::max(maximum, static_cast<int>(held.size()));
        changed.notify_all();
    }
    bool waitForStarted(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, seconds(20), [&] { return started >= count; });
    }
    void releaseOne() {
        std::function<void(PresignedPostResult)> completion;
        {
            std::lock_guard lock(mutex);
            completion = std::move(held.front());
            held.erase(held.begin());
        }
        completion(NetworkError::httpError(500));
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::function<void(PresignedPostResult)>> held;
    int started = 0;
    int maximum = 0;
};

// The real fetcher, after which the user turns the upload off: as soon as the first file's form is asked for.
class WithdrawingFetcher final : public IQuorvelPresignedUrlFetcher {
public:
    WithdrawingFetcher(
        std::shared_ptr<IQuorvelPresignedUrlFetcher> real, std::shared_ptr<services::IQuorvelSettingsService> settings)
        : real_(std::move(real)), settings_(std::move(settings)) {}
    void fetchPresignedURL(
        LogType type,
        const LogFileInfo &file,
        bool useBetaEndpoint,
        std::function<void(PresignedPostResult)> completion) override {
        settings_->setClientLogUploadEnabled(false);
        real_->fetchPresignedURL(type, file, useBetaEndpoint, std::move(completion));
    }

private:
    std::shared_ptr<IQuorvelPresignedUrlFetcher> real_;
    std::shared_ptr<services::IQuorvelSettingsService> settings_;
};

TEST_F(UploadManagerTest, TurnedOffDuringAPassNoFurtherFileGoesUp) {
    settings->setClientLogUploadEnabled(true);
    for (const char *name : {"metrics_a_1.log", "metrics_b_2.log", "metrics_c_3.log"}) {
        write(std::string("metrics/") + name);
    }
    auto manager = make(std::make_shared<WithdrawingFetcher>(fetcher, settings));
    manager->startMetricsUpload();
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_EQ(uploadedKeys().size(), 1u) << "only the file whose upload had begun";
    EXPECT_EQ(names(home() / "metrics/archive").size(), 1u);
    EXPECT_EQ(names(home() / "metrics").size(), 3u) << "two files and the archive";
    EXPECT_TRUE(log->contains(Level::info, "upload metrics not allowed by customer"));
}

TEST_F(UploadManagerTest, AtMostFourOfEightInFlight) {
    settings->setClientLogUploadEnabled(true);
    for (int i = 0; i < 8; ++i) {
        write("metrics/metrics_n_" + std::to_string(i) + ".log");
    }
    auto held = std::make_shared<HeldFetcher>();
    auto manager = make(held);
    manager->startMetricsUpload();
    ASSERT_TRUE(held->waitForStarted(4));
    held->releaseOne();
    ASSERT_TRUE(held->waitForStarted(5)) << "the fifth starts once one has ended";
    {
        std::lock_guard lock(held->mutex);
        EXPECT_EQ(held->started, 5);
    }
    for (int released = 1; released < 8; ++released) {
        ASSERT_TRUE(held->waitForStarted(std::min(8, released + 4)));
        held->releaseOne();
    }
    ASSERT_TRUE(manager->waitUntilIdle(seconds(20)));
    EXPECT_EQ(held->maximum, 4);
    EXPECT_EQ(held->started, 8);
    EXPECT_EQ(names(home() / "metrics").size(), 8u) << "failed uploads stay";
}

} // namespace app::uploadmanagertest
