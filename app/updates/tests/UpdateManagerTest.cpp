/*
 * Tests how the update manager picks its feed, starts the updater, reports a cycle's outcome and
 * offers the restart. The first fixture puts counting fakes behind the manager and calls its
 * delegate methods directly, as an updater would, while a manual clock stands in for waiting. The
 * second fixture leaves the controller factory empty and runs real cycles against the simulator's
 * update host. Both read the results from recorded log lines and metrics, and taking the metrics
 * empties them, so each check covers what came since the last one. The application object and the
 * metrics are shared by the whole process, so they are reset around the tests that use them.
 */
#include "app/updates/UpdateManager.h"
#include "support/RecordingMetrics.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/metrics/Metrics.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/updater/UpdaterDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

using namespace app;
using platform::logging::Level;
using platform::updater::AppcastItem;
using platform::updater::UpdaterError;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using services::testsupport::RecordingMetrics;

// Counts checks; its start may be told to fail.
class FakeUpdater final : public IUpdater {
public:
    // The start is counted before it may fail, so |starts| holds attempts, not successes.
    void startUpdater() override {
        ++starts;
        if (failStart) {
            throw UpdaterError(UpdaterError::Code::notConfigured, "no key");
        }
    }
    void checkForUpdatesInBackground() override { ++checks; }
    bool failStart = false;
    int starts = 0;
    int checks = 0;
};

// Gives the manager the very updater the test holds, so that counts and |failStart| stay within
// the test's reach after the manager is made.
class FakeController final : public IStandardUpdaterController {
public:
    explicit FakeController(std::shared_ptr<FakeUpdater> updater) : updater_(std::move(updater)) {}
    std::shared_ptr<IUpdater> updater() override { return updater_; }

private:
    std::shared_ptr<FakeUpdater> updater_;
};

class UpdateManagerTest : public ::testing::Test {
protected:
    // The members' initialisers have run by now, so |metrics| exists when it becomes the
    // process-wide recorder. The destructor takes it out again, or the next test would measure
    // into this one's.
    UpdateManagerTest() {
        services::Metrics::bootstrap(metrics);
        deployment.productionHost = "updates.test";
        deployment.betaHost = "beta.updates.test";
    }
    ~UpdateManagerTest() override { services::Metrics::resetForTesting(); }

    // Makes a manager over the fixture's settings, clock and deployment; whatever a test changes
    // in |deployment| has to be set before this call. Without fakes the factory stays empty and
    // the manager builds its own updater. |log| is null until the first call, and a later call
    // starts a new recording, which is why the feed test can count warnings for one case at a
    // time.
    std::shared_ptr<UpdateManager> make(bool useFakes = true) {
        UpdaterControllerFactory factory;
        if (useFakes) {
            factory = [this](auto, auto) { return std::make_shared<FakeController>(updater); };
        }
        return std::make_shared<UpdateManager>(
            settings, deployment, testsupport::recordingLogger(log), clock, factory, nullptr, nullptr, [this] {
                return sessionRunning;
            });
    }
    void storeRegion(std::optional<std::string> region) { settings->setLastAccessedRegion(region); }

    // The order of these members matters, as they are initialised from top to bottom: |defaults|
    // needs the folder's path, and |settings| needs |defaults| and fills in |settingsLog|.
    testsupport::TempFolder folder;
    std::shared_ptr<platform::foundation::UserDefaults> defaults =
        std::make_shared<platform::foundation::UserDefaults>(folder.path() / "defaults.json");
    std::shared_ptr<testsupport::RecordingHandler> settingsLog;
    std::shared_ptr<services::QuorvelSettingsService> settings = std::make_shared<services::QuorvelSettingsService>(
        std::make_shared<services::JsonConverterService>(),
        std::make_shared<services::QuorvelUserSettingCategoryProvider>(),
        defaults,
        testsupport::recordingLogger(settingsLog));
    std::shared_ptr<RecordingMetrics> metrics = std::make_shared<RecordingMetrics>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<testsupport::RecordingHandler> log;
    // Stands still until a test advances it, so delays of a minute take no real time and a timer
    // that was not expected shows up in pendingTimers().
    platform::async::ManualClock clock;
    UpdateDeployment deployment;
    bool sessionRunning = false;
};

// A region is used in the path only when it has the expected form; otherwise the global feed is
// taken and one warning logged. The beta case differs: its host serves the global path even for
// us-west-2, yet the manager does not count that as using the global feed, so a fall back is still
// open to it.
TEST_F(UpdateManagerTest, FeedFollowsRegionBetaAndRefusesHostileRegions) {
    struct Case {
        const char *name;
        std::optional<std::string> region;
        bool beta;
        std::string feed;
        bool global;
    };
    const Case cases[] = {
        {"region", "us-west-2", false, "https://updates.test/installers/mac/us-west-2/appcast.xml", false},
        {"none", std::nullopt, false, "https://updates.test/installers/mac/global/appcast.xml", true},
        {"beta", "us-west-2", true, "https://beta.updates.test/installers/mac/global/appcast.xml", false},
        {"dot-dot", "../../evil", false, "https://updates.test/installers/mac/global/appcast.xml", true},
        {"upper case", "US-WEST-2", false, "https://updates.test/installers/mac/global/appcast.xml", true},
        {"query", "eu-west-1?x=1", false, "https://updates.test/installers/mac/global/appcast.xml", true},
        {"line break", "eu\r\nX-Injected: 1", false, "https://updates.test/installers/mac/global/appcast.xml", true},
        {"empty", "", false, "https://updates.test/installers/mac/global/appcast.xml", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storeRegion(c.region);
        auto manager = make();
        manager->configureUpdater(c.beta);
        EXPECT_EQ(manager->feedUrlString(), c.feed);
        // The second question must give the same address and add no second warning, which the
        // count below would show.
        EXPECT_EQ(manager->feedUrlString(), c.feed) << "asked again";
        EXPECT_EQ(manager->isUsingGlobalFeed(), c.global);
        // A region was stored but not used. With "../../evil" both parts are true and one warning
        // is due; with no region stored the global feed is the normal choice and none is.
        const bool hostile = c.region && c.global;
        int warnings = 0;
        for (const auto &entry : log->entries()) {
            // Adds one for each entry at warning level, the comparison being 1 or 0.
            warnings += entry.level == Level::warning;
            EXPECT_EQ(entry.message.find('\n'), std::string::npos) << "the stored text never reaches the log";
        }
        EXPECT_EQ(warnings, hostile ? 1 : 0);
        EXPECT_EQ(log->contains(Level::info, "Switching to global feed URL"), c.global);
    }
}

// Follows one manager through four checks: before it is configured, with updates disabled, with a
// start that fails, and with a start that works. The started line may appear in the last of them
// only.
TEST_F(UpdateManagerTest, StartsOnlyWhenEnabledAndSaysStartedOnlyAfterStarting) {
    auto manager = make();
    manager->checkForUpdatesInBackground();
    // Compares the whole log, so this also shows that making the manager logs nothing.
    EXPECT_EQ(log->lines(), (Lines{"error Updater controller is not initialized."}));
    EXPECT_EQ(metrics->take(), Lines{});

    manager->configureUpdater(false);
    EXPECT_FALSE(log->contains(Level::info, "Updater configured and started.")) << "nothing is started yet";
    // Changed after configureUpdater() on purpose: the setting is read at the check, not when the
    // updater is configured.
    defaults->setBool(platform::updater::UpdaterDefaults::automaticallyUpdateKey, false);
    manager->checkForUpdatesInBackground();
    EXPECT_TRUE(log->contains(Level::info, "Updates are disabled, skipping update check."));
    EXPECT_EQ(metrics->take(), Lines{"AutoUpdateDisabled 1"});
    EXPECT_EQ(updater->starts, 0);

    defaults->setBool(platform::updater::UpdaterDefaults::automaticallyUpdateKey, true);
    updater->failStart = true;
    log->clear();
    manager->checkForUpdatesInBackground();
    // The metric tells that updates are enabled, which is known before the start, so it is sent
    // although the start then fails.
    EXPECT_EQ(metrics->take(), Lines{"AutoUpdateDisabled 0"});
    EXPECT_TRUE(
        log->contains(Level::error, "Cannot start updater, encountered error: the updater is not configured: no key"));
    EXPECT_FALSE(log->contains(Level::info, "Updater configured and started."));
    EXPECT_EQ(updater->checks, 0);

    // A failed start is not final: the same manager tries again at its next check.
    updater->failStart = false;
    log->clear();
    manager->checkForUpdatesInBackground();
    EXPECT_TRUE(log->contains(Level::info, "Updater configured and started."));
    EXPECT_EQ(updater->checks, 1) << "run at once on the main thread";
}

// Plays several cycles into one manager. While it is on the regional feed the metric names end in
// Regional, and a cycle that finds nothing moves it to the global feed with one more check 60
// seconds later. From there names end in Global and a failure arms no further timer.
TEST_F(UpdateManagerTest, CycleOutcomesMeasureAndFallBackOnceAfterSixtySeconds) {
    storeRegion("eu-west-1");
    const AppcastItem item{"Version 2", "2.0.0", std::nullopt, "https://updates.test/u.tar.gz", 10, "c2ln"};
    const UpdaterError none(UpdaterError::Code::noUpdateFound);
    const UpdaterError later(UpdaterError::Code::installationCanceled);
    const UpdaterError broken(UpdaterError::Code::downloadFailed, "the signature does not verify");

    auto manager = make();
    manager->configureUpdater(false);
    // Starts the updater and makes the first check, the 1 that the counts below begin from.
    manager->checkForUpdatesInBackground();
    (void)metrics->take();
    (void)manager->feedUrlString();
    // Six calls give five metrics: willInstallUpdate() sends none. The null error at the end means
    // the cycle succeeded. The order is no real cycle's; it just brings each outcome up once.
    manager->didFindValidUpdate(item);
    manager->didFailToDownloadUpdate(item, broken);
    manager->didExtractUpdate(item);
    manager->willInstallUpdate(item);
    manager->didNotFindUpdate();
    manager->didFinishUpdateCycle(nullptr);
    EXPECT_EQ(
        metrics->take(),
        (Lines{
            "UpdateAppAvailableRegional success",
            "UpdateAppDownloadRegional error",
            "UpdateAppExtractRegional success",
            "UpdateAppAvailableRegional error",
            "UpdateAppRegional success"}));
    EXPECT_TRUE(log->contains(
        Level::error, "Failed to download update: 2.0.0 with error: download failed: the signature does not verify"));

    // Putting the install off counts as an error in the metric but must not lead to another check,
    // which would ask the user again a minute later.
    manager->didFinishUpdateCycle(&later);
    EXPECT_EQ(metrics->take(), Lines{"UpdateAppRegional error"});
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the user said later: no retry";

    // Finding nothing is no error of the cycle, so its end is not measured, but the global feed
    // may still have an update and is tried.
    manager->didFinishUpdateCycle(&none);
    EXPECT_EQ(metrics->take(), Lines{}) << "no metric for the cycle's end";
    EXPECT_TRUE(manager->isUsingGlobalFeed());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    // 59 seconds and then 1 more pin the delay from both sides: no check at 59, one at 60.
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(updater->checks, 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(updater->checks, 2) << "one more check after 60 s";
    EXPECT_EQ(updater->starts, 1) << "not started again";
    EXPECT_EQ(manager->feedUrlString(), "https://updates.test/installers/mac/global/appcast.xml");
    manager->didFindValidUpdate(item);
    // The same kind of failure that makes a regional cycle fall back ends here, or the manager
    // would check again every minute for as long as the feed is broken.
    manager->didFinishUpdateCycle(&broken);
    EXPECT_EQ(metrics->take(), (Lines{"UpdateAppAvailableGlobal success", "UpdateAppGlobal error"}));
    EXPECT_TRUE(log->contains(Level::info, "Already using global feed, no further fallback possible."));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Ten times the delay, to show that no late check follows.
    clock.advance(std::chrono::seconds(600));
    EXPECT_EQ(updater->checks, 2);
}

// An installed update is offered as a restart once no session runs; the answer Later keeps this program running.
TEST_F(UpdateManagerTest, TheRestartIntoAnInstalledUpdateWaitsForTheSessionsEnd) {
    // The application is one object for the process; termination requests counted by an earlier
    // test would spoil the count below.
    platform::ui::Application::shared().resetForTesting();
    std::vector<std::string> questions;
    platform::ui::Application::shared().setAlertResponder([&](platform::ui::Alert &alert) {
        questions.push_back(alert.messageText);
        return platform::ui::Alert::firstButtonReturn + 1; // Later
    });
    auto manager = make();
    manager->configureUpdater(false);
    const UpdaterError failed(UpdaterError::Code::downloadFailed);
    // A failed cycle comes first. The single question about 9.0.0 at the end shows that it brought
    // no question of its own.
    manager->didFinishUpdateCycle(&failed);
    sessionRunning = true;
    AppcastItem item;
    item.version = "9.0.0";
    // The version in the question comes from here; didFinishUpdateCycle() is given no item.
    manager->willInstallUpdate(item);
    manager->didFinishUpdateCycle(nullptr);
    // The offer gets to the main thread later than the call above, so the loop has to run before
    // the log can tell that it waits. The clock may be advanced only after that, when there is a
    // wait to end.
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] { return log->containsPrefix(Level::info, "Version 9.0.0 is installed; the restart into it waits"); },
        std::chrono::seconds(10)));
    // The first recheck finds the session still running. The loop then runs for a full 100 ms, its
    // condition never being true, to give a wrong question time to appear.
    clock.advance(UpdateManager::restartRecheckDelay);
    (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(questions.empty()) << "asked during the session";
    sessionRunning = false;
    // Reaching the question takes a second delay, so the first recheck must have armed another
    // one.
    clock.advance(UpdateManager::restartRecheckDelay);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return !questions.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(questions, Lines{"Quorvel 9.0.0 is installed"});
    EXPECT_TRUE(log->contains(Level::info, "The restart into version 9.0.0 was put off; it runs from the next start."));
    // After Later there is no program to start and no request to end this one.
    EXPECT_FALSE(UpdateRestart::takeRequestedProgram());
    EXPECT_EQ(platform::ui::Application::shared().terminationRequests(), 0);
    // Four more delays would give a repeated question four chances.
    clock.advance(UpdateManager::restartRecheckDelay * 4);
    (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(questions.size(), 1u) << "asked once";
    // The responder refers to |questions|, a local of this test, so it must be gone before the
    // test returns.
    platform::ui::Application::shared().resetForTesting();
}

// No check runs first: the error handed to didFinishUpdateCycle() is enough to arm the retry.
// Unlike a cancelled install, a broken feed is worth trying elsewhere.
TEST_F(UpdateManagerTest, AnyOtherErrorOfARegionalCycleFallsBack) {
    storeRegion("eu-west-1");
    auto manager = make();
    manager->configureUpdater(false);
    const UpdaterError broken(UpdaterError::Code::appcastFailed, "the update feed answered 500");
    manager->didFinishUpdateCycle(&broken);
    EXPECT_TRUE(log->contains(
        Level::error,
        "Update cycle finished with error: the update feed could not be read: the update feed answered 500"));
    EXPECT_EQ(metrics->take(), Lines{"UpdateAppRegional error"});
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

// Reads in binary, byte for byte. A file that cannot be opened gives an empty string, so the
// comparison with "old" or "new" fails instead of throwing.
std::string readFile(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole chain against the simulator's update host: the manager, platform/updater and the alert.
class UpdateAgainstSimulatorTest : public UpdateManagerTest {
protected:
    // Resets what is shared with other tests, then fills in |deployment| completely, since the
    // managers are made from it later. The installed program begins as "old", which lets a test
    // tell a replaced file from an untouched one.
    UpdateAgainstSimulatorTest() {
        sim.reset();
        platform::ui::Application::shared().resetForTesting();
        fs::create_directories(installation / "bin");
        std::ofstream(installation / "bin/quorvel-client") << "old";
        deployment.productionHost = sim.readyText("updates", "host");
        deployment.publicKeyBase64 = sim.readyText("updates", "publicKey");
        deployment.installationFolder = installation;
        deployment.workFolder = folder.path() / "home/updates";
        platform::net::UrlSessionConfiguration configuration;
        // The session has to accept the simulator's own certificate authority, or its https host
        // could not be reached.
        configuration.caFile = sim.caFile();
        deployment.session = platform::net::UrlSession::create(configuration);
        storeRegion("us-west-2");
    }
    ~UpdateAgainstSimulatorTest() override {
        // The manager goes first, while the fixture it refers to is still whole; then the alert
        // responder, which holds |this|.
        manager.reset();
        platform::ui::Application::shared().resetForTesting();
    }

    // Runs one cycle, the main loop answering the alert with |response|.
    void runCycle(int response) {
        // One response serves all alerts of the cycle: firstButtonReturn means Install in the
        // first and Restart in the second.
        platform::ui::Application::shared().setAlertResponder([this, response](platform::ui::Alert &alert) {
            alerts.push_back(alert.buttonTitles());
            return response;
        });
        // Kept by the test, as the program keeps its manager: the restart offer reaches the main thread after the
        // cycle's metric, through a weak reference to the manager.
        manager = make(false);
        manager->configureUpdater(false);
        // The wait below looks for the metric among all those recorded, so a test running two
        // cycles has to take the first one's metrics before the second, or the wait would end at
        // once.
        manager->checkForUpdatesInBackground();
        // Every cycle here ends with its metric, which comes after the cycle's last log line.
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] { return metrics->has("UpdateAppRegional "); }, std::chrono::seconds(20)));
    }

    testsupport::Simulator &sim = testsupport::Simulator::shared();
    fs::path installation = folder.path() / "installation";
    std::vector<std::vector<std::string>> alerts;
    std::shared_ptr<UpdateManager> manager;
};

TEST_F(UpdateAgainstSimulatorTest, InstallAfterTheAlertStoresNotesMeasuresAndRestartsIntoTheUpdate) {
    sim.publishUpdate(R"({"region": "us-west-2", "version": "9.0.0", "releaseNotes": "<p>New things</p>",
        "files": {"bin/quorvel-client": "new"}})");
    runCycle(platform::ui::Alert::firstButtonReturn);
    // runCycle() returns at the cycle's metric, and the restart alert may come after it.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return alerts.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(alerts, (std::vector<std::vector<std::string>>{{"Install", "Later"}, {"Restart", "Later"}}));
    EXPECT_EQ(UpdateRestart::takeRequestedProgram(), installation / "bin/quorvel-client") << "the installed program";
    EXPECT_EQ(platform::ui::Application::shared().terminationRequests(), 1) << "this one ends";
    EXPECT_EQ(readFile(installation / "bin/quorvel-client"), "new");
    EXPECT_EQ(defaults->string("LastReleaseNotes"), "<p>New things</p>");
    // A download that works is not measured; the Download metric appears for a failed one only.
    EXPECT_EQ(
        metrics->take(),
        (Lines{
            "AutoUpdateDisabled 0",
            "UpdateAppAvailableRegional success",
            "UpdateAppExtractRegional success",
            "UpdateAppRegional success"}));
    EXPECT_TRUE(log->contains(Level::info, "Starting to install update: 9.0.0"));
}

TEST_F(UpdateAgainstSimulatorTest, LaterIs4007AndABadSignatureInstallsNothing) {
    sim.publishUpdate(R"({"region": "us-west-2", "version": "9.0.0"})");
    // The second button, Later. No Extract metric follows, so the question comes before the update
    // is unpacked.
    runCycle(platform::ui::Alert::firstButtonReturn + 1);
    EXPECT_TRUE(log->contains(Level::info, "Update installation was canceled by the user."));
    EXPECT_EQ(
        metrics->take(),
        (Lines{"AutoUpdateDisabled 0", "UpdateAppAvailableRegional success", "UpdateAppRegional error"}));

    log->clear();
    // The bad signature is found while downloading, and the error ends the cycle. The manual clock
    // is not advanced here, so no retry on the global feed mixes into these metrics.
    sim.publishUpdate(R"({"region": "us-west-2", "version": "9.0.0", "signing": "tampered"})");
    runCycle(platform::ui::Alert::firstButtonReturn);
    EXPECT_TRUE(log->containsPrefix(Level::error, "Failed to download update: 9.0.0 with error: download failed"));
    EXPECT_EQ(
        metrics->take(),
        (Lines{
            "AutoUpdateDisabled 0",
            "UpdateAppAvailableRegional success",
            "UpdateAppDownloadRegional error",
            "UpdateAppRegional error"}));
    EXPECT_EQ(readFile(installation / "bin/quorvel-client"), "old");
    // The rejected download leaves nothing behind. is_empty() throws for a missing folder, so the
    // folder itself has to be there.
    EXPECT_TRUE(fs::is_empty(deployment.workFolder));
}

} // namespace
