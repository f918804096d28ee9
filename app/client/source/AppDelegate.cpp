/*
 * Turns the application's life-cycle calls into work for services taken from the container. The
 * constructor runs first and fills logger_ and the service pointers that the later callbacks rely
 * on. Launching then asks for an update check, starts the client manager and shows the main
 * window; opened URLs go to that same manager. Quitting takes two steps: a coroutine lets the
 * manager end its session, and its reply lets the application go on ending. A missing service or a
 * failed start-up stops the program, while trouble with the standard-error pipe, the update check
 * or the session's end is only logged.
 */
#include "app/client/AppDelegate.h"

#include "StandardErrorPipe.h"
#include "app/client/DeploymentSettings.h"
#include "app/client/QuorvelCommandLine.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/DependencyInjectionError.h"
#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizationUtility.h"
#include "app/interfaces/LocalizedText.h"
#include "app/updates/IUpdateManager.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSettingsService.h"
#include "services/MetricNames.h"
#include "services/metrics/IMetricService.h"
#include "services/metrics/Metrics.h"

#include "protocols/ProtocolAdapterFactory.h"

#include "viewer/ViewerTextHelpers.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Url.h"
#include "platform/logging/LoggingSystem.h"

#include <system_error>

namespace app {

namespace {

using platform::logging::Level;

// The service the container gives for |Service|; DependencyInjectionError naming |name| when it gives none.
template <class Service> std::shared_ptr<Service> resolveOrThrow(AppDependencyProvider &provider, const char *name) {
    auto service = provider.resolve<Service>();
    // A null result becomes an exception here, so one catch block in the constructor handles every
    // missing service and the members can be used later without null checks.
    if (!service) {
        throw DependencyInjectionError::resolve(name);
    }
    return service;
}

} // namespace

const std::map<std::string, std::string> &AppDelegate::logFolderMap() {
    // Built at the first call and kept until the process ends, so the returned reference stays
    // valid. The first key and the label given to the logging bootstrap both come from logLabel
    // and change together.
    static const std::map<std::string, std::string> map = {
        {logLabel, "logs/client"},
        {"mivo", "logs/mivo"},
        {"metrics", "metrics"},
    };
    return map;
}

AppDelegate::AppDelegate() : AppDelegate(Environment{}) {}

AppDelegate::AppDelegate(Environment environment) : standardErrorDescriptor_(environment.standardErrorDescriptor) {
    appDependencyProvider_ = environment.provider ? environment.provider : AppDependencyProvider::shared();
    try {
        // Only made here, not yet connected to the descriptor. On failure pipe_ stays null, which
        // openStandardErrorPipe() and the destructor both test for.
        pipe_ = std::make_unique<StandardErrorPipe>();
    } catch (const std::system_error &) {
        // Said once logging is up (openStandardErrorPipe); the program runs on without it.
    }
    quorvelCommandLine_ = environment.commandLine ? environment.commandLine : QuorvelCommandLine::shared();
    // Read before the bootstrap because the level is one of its arguments; when the command line
    // yields no level, info applies.
    const Level level = quorvelCommandLine_->logLevel().value_or(Level::info);
    const bool useBetaEndpoint = quorvelCommandLine_->isBetaEnvironment();
    if (environment.bootstrapLogging) {
        environment.bootstrapLogging(logLabel, logFolderMap(), level);
    } else {
        platform::logging::LogManager::bootstrap(logLabel, logFolderMap(), level);
    }
    // logger_ is empty until this point, so nothing above may log through it.
    logger_.emplace(platform::logging::getLogger());
    logger_->info(
        "Logger initialized successfully (logLevel: " + std::string(platform::logging::levelName(level)) + ")");
    if (environment.initMivoLogger) {
        environment.initMivoLogger();
    } else {
        protocols::ProtocolAdapterFactory::initMivoLogger();
    }
    // Cut, copy, paste, undo, redo and select all with Command in every text field of the program.
    viewer::installTextFieldKeyEquivalents();
    // Has to come before the first resolve below, which asks this same provider for its services.
    if (environment.registerDependencies) {
        environment.registerDependencies(*appDependencyProvider_);
    } else {
        appDependencyProvider_->registerDependencies();
    }
    try {
        // The metric service goes first: the update check and onStartup() both run through
        // Metrics::instrument() later.
        services::Metrics::bootstrap(
            resolveOrThrow<services::IMetricService>(*appDependencyProvider_, "IMetricService"));
        settingsService_ =
            resolveOrThrow<services::IQuorvelSettingsService>(*appDependencyProvider_, "IQuorvelSettingsService");
        quorvelClientManager_ = resolveOrThrow<IQuorvelClientManager>(*appDependencyProvider_, "IQuorvelClientManager");
        updateManager_ = resolveOrThrow<IUpdateManager>(*appDependencyProvider_, "IUpdateManager");
    } catch (const DependencyInjectionError &error) {
        // Standard error is still the process's own, so the stop message reaches whoever started it.
        logger_->critical("Application cannot be started. Error: " + error.description());
        // The code after this block uses updateManager_ without a null check, so it depends on the
        // program stopping here.
        platform::logging::fatalError("Fatal Error due to application initialization error: " + error.description());
    }
    openStandardErrorPipe();
    // The update check at launch uses this updater, so it is configured before the constructor
    // returns.
    updateManager_->configureUpdater(useBetaEndpoint);
}

AppDelegate::~AppDelegate() {
    // The pipe may exist without ever having been opened, when open() threw; close() is called in
    // that case too.
    if (pipe_) {
        pipe_->close();
    }
}

void AppDelegate::openStandardErrorPipe() {
    if (!pipe_) {
        logger_->error("Standard error cannot be carried into the log: no pipe could be made");
        return;
    }
    try {
        // The callback holds its own copy of the logger instead of this, so the reader never
        // touches the delegate's members. Each chunk becomes one error entry.
        pipe_->open(standardErrorDescriptor_, [logger = *logger_](std::span<const std::uint8_t> chunk) {
            logger.error("StandardError received error: " + StandardErrorPipe::chunkText(chunk));
        });
    } catch (const std::system_error &error) {
        logger_->error(std::string("Standard error cannot be carried into the log: ") + error.what());
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    logger_->debug("Application started");
    checkSystemLanguage();
    logger_->debug("Checking for updates.");
    checkForUpdate();
    try {
        services::Metrics::instrument([this] { onStartup(); }, std::string(services::MetricNames::OnStartupMetric), {});
    } catch (...) {
        // Built once so that the log entry and the stop message carry the same text.
        const std::string text =
            "Application could not be started: " + platform::core::describeFailure(std::current_exception());
        logger_->error(text);
        platform::logging::fatalError(text);
    }
}

void AppDelegate::checkSystemLanguage() {
    if (auto code = LocalizationUtility::getSystemLanguageCode()) {
        logger_->info("Language code is: " + *code + " when application starts");
    } else {
        logger_->warning("Language code is nil when application starts, hence default language code will be used.");
    }
}

void AppDelegate::checkForUpdate() {
    // This runs before the main window opens, so an exception is caught and logged here; otherwise
    // a failed check would keep the program from starting.
    try {
        services::Metrics::instrument(
            [this] { updateManager_->checkForUpdatesInBackground(); },
            std::string(services::MetricNames::IsUpdateAvailableMetric),
            {});
    } catch (...) {
        logger_->error(
            "Error occurred when check for App updates: " + platform::core::describeFailure(std::current_exception()));
    }
}

void AppDelegate::onStartup() {
    // The order matters for what the user sees: the main window comes first, then a deployment
    // problem on its error page, then the licence agreement if it has not been accepted.
    quorvelClientManager_->start();
    auto windowManager = quorvelClientManager_->quorvelClientWindowManager();
    windowManager->showMainWindow();
    showDeploymentProblems();
    if (!settingsService_->endUserAgreementAccepted()) {
        windowManager->showEndUserLicenseAgreement();
    }
}

void AppDelegate::showDeploymentProblems() {
    // Said on standard error before logging began; a client started from the desktop has no terminal to say it on.
    const auto deployment = DeploymentSettings::current();
    if (!deployment || deployment->problems.empty()) {
        return;
    }
    std::string description;
    for (const auto &problem : deployment->problems) {
        logger_->error("Deployment settings: " + problem);
        // The line break goes only between entries: problems "a" and "b" give "a", a break, then
        // "b", with none at either end.
        description += (description.empty() ? "" : "\n") + problem;
    }
    quorvelClientManager_->showErrorPage(
        ErrorViewModel(localized::label("DeploymentSettingsProblem"), description, ReturnAction::navigateHome));
}

void AppDelegate::applicationOpenUrls(const std::vector<std::string> &urls) {
    logger_->info("Application launched from browser or terminal");
    // Checked before front() below, which is undefined on an empty vector.
    if (urls.empty()) {
        platform::logging::fatalError("AppLaunch with url scheme has missing data");
    }
    auto url = platform::foundation::Url::parse(urls.front());
    // Only the length is logged, not the text itself. size() counts bytes, so a letter outside
    // ASCII adds more than one to the figure.
    if (!url) {
        // The desktop hands over text; the platform this was written for only ever handed over URLs.
        logger_->error("The launch URL handed over is no URL (" + std::to_string(urls.front().size()) + " characters)");
        quorvelClientManager_->showErrorPage(ErrorViewModel(
            localized::label("ValidationError"),
            localized::errorMessage("LaunchUrlRefused") + " " + localized::errorMessage("LaunchUrlNotAUrl"),
            ReturnAction::navigateHome));
        return;
    }
    quorvelClientManager_->launchUrlFromBrowser(*url);
}

platform::ui::TerminateReply AppDelegate::applicationShouldTerminate() {
    auto manager = quorvelClientManager_;
    // Without a manager there is no session to end, so the quit need not wait.
    if (!manager) {
        return platform::ui::TerminateReply::now;
    }
    const auto logger = logger_ ? *logger_ : platform::logging::getLogger();
    logger.info("Application terminating: the session ends first");
    platform::async::spawn(platform::async::MainExecutor::shared(), endSessionThenTerminate(manager, logger), logger);
    return platform::ui::TerminateReply::later;
}

// Static, with its parameters taken by value: the coroutine keeps its own manager reference and
// logger while suspended and does not need the delegate.
platform::async::Task<void>
AppDelegate::endSessionThenTerminate(std::shared_ptr<IQuorvelClientManager> manager, platform::logging::Logger logger) {
    try {
        auto ending = manager->prepareForTermination();
        co_await std::move(ending);
    } catch (...) {
        logger.error(
            "Ending the session before the application quits failed: " +
            platform::core::describeFailure(std::current_exception()));
    }
    // Reached after a failure as well, since the catch above swallows it. The quit was answered
    // with "later" and waits for this reply; without it the application would stay open.
    platform::ui::Application::shared().replyToApplicationShouldTerminate(true);
}

void AppDelegate::applicationWillTerminate() {
    logger_->info("Application terminated");
    // A session still streaming would go on reporting from the remote-display library's threads after the program's
    // loggers are gone: it ends here, while everything is still in place.
    quorvelClientManager_->applicationWillTerminate();
}

} // namespace app
