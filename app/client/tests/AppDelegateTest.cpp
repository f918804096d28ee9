/*
 * Checks how AppDelegate starts up, takes URLs and ends, judged by what it leaves behind: journal
 * entries, log lines, visible windows and stored defaults. DelegateTest cases build the delegate
 * on a small set of four services, while ComposedDelegateTest uses the program's own assemblies
 * with a journaling client manager. Constructing the delegate already sets up logging and resolves
 * services; applicationDidFinishLaunching() is a separate step that the cases call themselves.
 * Where that step blocks in the agreement's modal session, the click that ends it is posted
 * beforehand. Failures that stop the program are checked in death tests.
 */
#include "support/DelegateFixture.h"

#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using namespace app;
using namespace app::testsupport;
using Level = platform::logging::Level;

// Identifiers come in the order of the application's window list, so comparing the result with a
// vector checks order as well as presence.
std::vector<std::string> shownWindows() {
    std::vector<std::string> shown;
    for (const auto &window : platform::ui::Application::shared().windows()) {
        if (window->isVisible()) {
            shown.push_back(window->identifier());
        }
    }
    return shown;
}

TEST_F(DelegateTest, StartUpSetsLoggingUpThenTakesTheFourServicesAndConfiguresTheUpdater) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *level;
        const char *updater;
    };
    const Case cases[] = {
        {"no arguments", {"quorvel-client"}, "info", "configureUpdater production"},
        {"debug and beta", {"quorvel-client", "-log", "debug", "--env", "Beta"}, "debug", "configureUpdater beta"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one process, so the log manager, the metric facade, the log and the
        // journal start afresh each time; otherwise entries of the first case would upset the
        // exact comparisons of the second.
        platform::logging::LogManager::resetForTesting();
        services::Metrics::resetForTesting();
        log->clear();
        journal = std::make_shared<Journal>();

        auto delegate = std::make_shared<AppDelegate>(environment(
            {std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
             std::make_shared<FourServicesAssembly>(journal)},
            c.arguments));
        // Nothing but the constructor has run at this point. The exact list pins the order:
        // logging comes first, then the four services, and the updater is configured last, once
        // its manager exists.
        EXPECT_EQ(
            journal->entries(),
            (std::vector<std::string>{
                std::string("bootstrapLogging quorvel-client-manager ") + c.level,
                "initMivoLogger",
                "made IMetricService",
                "made IQuorvelSettingsService",
                "made IQuorvelClientManager",
                "made IUpdateManager",
                c.updater}));
        // A map compares label and folder but says nothing about the order in which the labels
        // were set up; the journal covers that just for the client's own label.
        EXPECT_EQ(
            bootstrappedFolders,
            (std::map<std::string, std::string>{
                {"quorvel-client-manager", "logs/client"}, {"mivo", "logs/mivo"}, {"metrics", "metrics"}}));
        // This has to be an ASSERT, because front() on an empty list below would be undefined
        // behaviour.
        ASSERT_FALSE(log->entries().empty());
        EXPECT_EQ(
            log->lines().front(), std::string("info Logger initialized successfully (logLevel: ") + c.level + ")");
        // The metric facade is installed: a count reaches the container's service.
        services::Metrics::emitCount("Probe", 1, {});
        EXPECT_EQ(journal->entries().back(), "count Probe");
    }
}

TEST_F(DelegateTest, StandardErrorReachesTheLogChunkByChunkUntilTheDelegateGoes) {
    // Shows that standard error ends in the test's own pipe before a delegate exists, which gives
    // the later reads of that pipe their meaning.
    writeStandardError("before\n");
    EXPECT_EQ(readOwnPipe(), "before\n");
    auto delegate = std::make_shared<AppDelegate>(environment(
        {std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
         std::make_shared<FourServicesAssembly>(journal)}));
    struct Case {
        const char *name;
        std::string chunk;
        std::string logged;
    };
    // The second chunk is 5 + 1 + 6 = 12 bytes. Its literal is split after \xe9 because a hex
    // escape swallows the hex digits that follow it, and the f of "fghij" is one.
    const Case cases[] = {
        {"ASCII, DEL included", "plain text \x7f\n", "StandardError received error: plain text \x7f\n"},
        {"12 bytes, one above 127",
         std::string("abcde\xe9") + "fghij\n",
         "StandardError received error: <Non-ascii data of size12>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One write at a time, each awaited, so each is read as one chunk.
        writeStandardError(c.chunk);
        // The chunk is read on another thread, so the line is waited for and not expected at once.
        EXPECT_TRUE(waitForLine(Level::error, c.logged));
    }
    // Empty here means that the chunks went to the log instead of the old target, not to both.
    EXPECT_EQ(readOwnPipe(), "");
    // Dropping the last reference destroys the delegate, which has to put the descriptor back
    // before the next write.
    delegate.reset();
    writeStandardError("after\n");
    EXPECT_EQ(readOwnPipe(), "after\n");
    EXPECT_FALSE(log->containsPrefix(Level::error, "StandardError received error: after"));
}

TEST_F(DelegateTest, AMissingServiceStopsTheProgramBeforeStandardErrorIsRedirected) {
    // The threadsafe style runs the test binary again for the child instead of carrying on from a
    // bare fork, which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    echo = true;
    redirectStandardError = true;
    // Each round leaves out one of the four services, so a failure at the first lookup and one at
    // the last are both covered. The pattern names the missing service twice, in the log line and
    // then in the fatal error.
    for (const char *missing :
         {"IMetricService", "IQuorvelSettingsService", "IQuorvelClientManager", "IUpdateManager"}) {
        SCOPED_TRACE(missing);
        // Both lines reach the test's standard error: it was not redirected yet.
        EXPECT_DEATH(
            (void)std::make_shared<AppDelegate>(environment(
                {std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
                 std::make_shared<FourServicesAssembly>(journal, missing)})),
            std::string("critical [^\n]*Application cannot be started\\. Error: Cannot resolve ") + missing +
                "\n(.|\n)*Fatal error: Fatal Error due to application initialization error: Cannot resolve " + missing);
    }
}

// The program's own assemblies with the stand-ins for what they still lack, and a journaling client manager.
class ComposedDelegateTest : public DelegateTest {
public:
    // What the stand-ins were asked (the start-up's own steps left out).
    [[nodiscard]] std::vector<std::string> standInEntries() const {
        std::vector<std::string> entries;
        for (auto &entry : journal->entries()) {
            // The logging entry carries a label and a level after its name, so it is matched by
            // prefix; the other one is matched whole.
            if (entry.rfind("bootstrapLogging", 0) != 0 && entry != "initMivoLogger") {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    std::shared_ptr<AppDelegate> start(std::vector<std::shared_ptr<platform::di::Assembly>> extra = {}) {
        auto assemblies = programAssemblies();
        assemblies.push_back(std::make_shared<StandInClientManagerAssembly>(journal));
        assemblies.insert(assemblies.end(), extra.begin(), extra.end());
        auto delegate = std::make_shared<AppDelegate>(environment(std::move(assemblies)));
        platform::ui::Application::shared().setDelegate(delegate);
        return delegate;
    }
};

// Looks for a substring, so the argument decides how strict the check is: OnStartup without quotes
// finds a measurement of that step whatever its outcome, while "OnStartup.success" with its quotes
// finds just the successful one.
bool measured(const ::testsupport::RecordingHandler &log, const std::string &metric) {
    const auto lines = log.lines();
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string &l) { return l.find(metric) != std::string::npos; });
}

// Launch finished: the stored language checked, the update check and the start-up step measured, the main window
// shown; while the agreement is not accepted, start-up waits in the agreement's modal session over the main window
// until Accept, and only then is the start-up step measured.
void expectLaunch(
    ComposedDelegateTest &test,
    bool accepted,
    std::optional<std::string> language,
    Level languageLevel,
    const std::string &languageLine) {
    auto defaults = platform::foundation::UserDefaults::standard();
    defaults->setBool("EndUserAgreementAccepted", accepted);
    if (language) {
        defaults->setString("i18n_language", *language);
    }
    auto delegate = test.start();
    // Both stay empty if the posted task does not run, so the comparisons below fail instead of
    // passing on a default value.
    std::optional<std::vector<std::string>> shownInTheSession;
    std::optional<bool> measuredInTheSession;
    if (!accepted) {
        // The task must be posted before the launch call, which does not return until the
        // agreement is answered. It runs inside the modal session, records the state first and
        // then clicks, and the click is what lets the launch go on. Capturing locals by reference
        // works because they outlive that call.
        platform::async::MainExecutor::shared().post([&] {
            shownInTheSession = shownWindows();
            measuredInTheSession = measured(*test.log, "OnStartup");
            platform::ui::Application::shared()
                .windowWithIdentifier("EndUserAgreementWindow")
                ->contentView()
                ->find<platform::ui::Button>("acceptButton")
                ->performClick();
        });
    }
    delegate->applicationDidFinishLaunching();
    if (!accepted) {
        EXPECT_EQ(shownInTheSession, (std::vector<std::string>{"NavigationWindow", "EndUserAgreementWindow"}));
        EXPECT_EQ(measuredInTheSession, false) << "the start-up step goes on until Accept";
        EXPECT_TRUE(defaults->boolean("EndUserAgreementAccepted").value_or(false));
    }
    EXPECT_EQ(shownWindows(), std::vector<std::string>{"NavigationWindow"});
    EXPECT_EQ(test.standInEntries(), std::vector<std::string>{"start"});
    EXPECT_TRUE(test.log->contains(languageLevel, languageLine));
    const auto lines = test.log->lines();
    // Gives the index of a line, or lines.size() when it is absent. A missing "Application
    // started" thus fails the first comparison. A missing "Checking for updates." would pass it,
    // as the largest index, so the second comparison checks that this line is there.
    auto at = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("debug Application started"), at("debug Checking for updates."));
    EXPECT_LT(at("debug Checking for updates."), static_cast<std::ptrdiff_t>(lines.size()));
    // Both steps are measured by the container's metric service, whose lines go to the "metrics" label.
    for (const char *metric : {"\"OnStartup.success\"", "\"IsUpdateAvailable.success\""}) {
        EXPECT_TRUE(measured(*test.log, metric)) << metric;
    }
}

TEST_F(ComposedDelegateTest, TheFirstLaunchShowsTheAgreementAfterTheMainWindowAndWaitsForIt) {
    expectLaunch(
        *this,
        false,
        std::nullopt,
        Level::warning,
        "Language code is nil when application starts, hence default language code will be used.");
}

TEST_F(ComposedDelegateTest, OnceTheAgreementIsAcceptedOnlyTheMainWindowOpens) {
    expectLaunch(*this, true, "fr", Level::info, "Language code is: fr when application starts");
}

TEST_F(ComposedDelegateTest, AFailedUpdateCheckIsLoggedAndStartUpGoesOn) {
    platform::foundation::UserDefaults::standard()->setBool("EndUserAgreementAccepted", true);
    // This update manager writes to the same journal, so the expected list also shows its steps:
    // the updater is configured, the check runs and fails with "no feed", and the client manager
    // is started all the same.
    auto delegate = start({std::make_shared<ReplacingAssembly<IUpdateManager>>(
        [this] { return std::make_shared<RecordingUpdateManager>(journal, "no feed"); })});
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(log->contains(Level::error, "Error occurred when check for App updates: no feed"));
    EXPECT_EQ(
        standInEntries(),
        (std::vector<std::string>{"configureUpdater production", "checkForUpdatesInBackground", "start"}));
    EXPECT_EQ(shownWindows(), (std::vector<std::string>{"NavigationWindow"}));
    EXPECT_TRUE(measured(*log, "\"OnStartup.success\""));
}

// Quit in the agreement ends its session and the program through the terminate path (the session's end, then the
// log line), and start-up returns, the agreement still not accepted.
TEST_F(ComposedDelegateTest, QuitInTheAgreementEndsStartUpThroughTheTerminatePath) {
    auto delegate = start();
    auto &application = platform::ui::Application::shared();
    // Posted ahead of the launch for the same reason as the Accept click: the launch call blocks
    // in the agreement's session until a button ends it.
    platform::async::MainExecutor::shared().post([&] {
        application.windowWithIdentifier("EndUserAgreementWindow")
            ->contentView()
            ->find<platform::ui::Button>("quitButton")
            ->performClick();
    });
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(log->contains(Level::info, "Application terminated"));
    EXPECT_FALSE(application.isTerminationPending());
    EXPECT_FALSE(application.isModalSessionRunning());
    // The client manager had been started before the agreement appeared, so quitting there still
    // has to take it through both termination steps.
    EXPECT_EQ(
        standInEntries(), (std::vector<std::string>{"start", "prepareForTermination", "applicationWillTerminate"}));
    EXPECT_FALSE(platform::foundation::UserDefaults::standard()->boolean("EndUserAgreementAccepted").value_or(false));
}

TEST_F(ComposedDelegateTest, AFailedStartStopsTheProgramWithItsDescription) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    echo = true;
    EXPECT_DEATH(
        {
            auto delegate = start();
            std::static_pointer_cast<StandInClientManager>(delegate->quorvelClientManager())->startFailure = "no route";
            delegate->applicationDidFinishLaunching();
        },
        "error [^\n]*Application could not be started: no route\n(.|\n)*Fatal error: Application could not be "
        "started: no route");
}

TEST_F(ComposedDelegateTest, OnlyTheFirstOpenedUrlReachesTheClientManager) {
    auto delegate = start();
    // Goes through the application, so it also checks that the delegate is connected. Of the two
    // URLs the first is passed on, query included, and the log line appears once.
    platform::ui::Application::shared().openUrls({"quorvel://first?x=1", "quorvel://second"});
    EXPECT_EQ(standInEntries(), std::vector<std::string>{"launchUrlFromBrowser quorvel://first?x=1"});
    EXPECT_EQ(log->count(Level::info, "Application launched from browser or terminal"), 1);
    // Text from a command line that is no URL at all goes nowhere.
    delegate->applicationOpenUrls({"no url at all"});
    // Still the one entry from the URL above, so the unusable text added nothing.
    EXPECT_EQ(standInEntries().size(), 1u);
    EXPECT_TRUE(log->containsPrefix(Level::error, "The launch URL handed over is no URL"));
}

TEST_F(ComposedDelegateTest, AnEmptyListOfUrlsStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    echo = true;
    // Calls the delegate directly with an empty list; start() is part of the statement, so the
    // delegate is built in the child as well.
    EXPECT_DEATH(start()->applicationOpenUrls({}), "Fatal error: AppLaunch with url scheme has missing data");
}

// The quit waits, the main loop running, until the client manager has ended the session; then the application goes.
TEST_F(ComposedDelegateTest, QuittingLetsTheClientManagerEndTheSessionFirstAndThenLogsTheEnd) {
    // With the agreement already accepted, the launch returns without a modal session to click
    // through.
    platform::foundation::UserDefaults::standard()->setBool("EndUserAgreementAccepted", true);
    auto delegate = start();
    delegate->applicationDidFinishLaunching();
    // Drops the start-up lines so that the log can be compared whole from here on.
    log->clear();
    auto &application = platform::ui::Application::shared();
    application.terminate();
    // terminate() returns while the session is still ending, so the pending state and the single
    // log line are checked before the wait below lets the quit finish.
    EXPECT_TRUE(application.isTerminationPending());
    EXPECT_EQ(log->lines(), std::vector<std::string>{"info Application terminating: the session ends first"});
    ASSERT_TRUE(waitForLine(Level::info, "Application terminated"));
    EXPECT_FALSE(application.isTerminationPending());
    EXPECT_EQ(
        log->lines(),
        (std::vector<std::string>{
            "info Application terminating: the session ends first", "info Application terminated"}));
    EXPECT_EQ(
        standInEntries(), (std::vector<std::string>{"start", "prepareForTermination", "applicationWillTerminate"}));
    EXPECT_TRUE(delegate->applicationSupportsSecureRestorableState());
    // Closing the last window leaves the program running; quitting takes the terminate path tested
    // above.
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace
