#pragma once

#include "platform/async/Task.h"
#include "platform/logging/Level.h"
#include "platform/logging/Logger.h"
#include "platform/ui/Application.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {
class IQuorvelSettingsService;
}

namespace app {

class AppDependencyProvider;
class IQuorvelClientManager;
class IQuorvelCommandLine;
class IUpdateManager;
class StandardErrorPipe;

// The application's delegate and the whole start-up: its constructor sets logging up, builds the container,
// takes the four services it holds, carries standard error into the log and configures the updater; launch
// finished checks the stored language, starts the background update check and opens the main window; opened
// URLs go to the client manager. Made once, before launching finishes. Main thread only (the standard-error
// reader aside).
class AppDelegate final : public platform::ui::ApplicationDelegate {
public:
    // What the start-up works on; the program takes the defaults, tests replace parts.
    struct Environment {
        // The composition root; AppDependencyProvider::shared() when null.
        std::shared_ptr<AppDependencyProvider> provider;
        // Fills the provider; its registerDependencies() when empty.
        std::function<void(AppDependencyProvider &)> registerDependencies;
        // LogManager::bootstrap when empty.
        std::function<void(const std::string &, std::map<std::string, std::string>, platform::logging::Level)>
            bootstrapLogging;
        // ProtocolAdapterFactory::initMivoLogger when empty.
        std::function<void()> initMivoLogger;
        // The descriptor carried into the log: standard error.
        int standardErrorDescriptor = 2;
        // The process's shared command line when null.
        std::shared_ptr<IQuorvelCommandLine> commandLine;
    };

    // The whole start-up; it completes or stops the program.
    AppDelegate();
    explicit AppDelegate(Environment environment);
    // Puts standard error back once the reader has logged what was written to it.
    ~AppDelegate() override;
    AppDelegate(const AppDelegate &) = delete;
    AppDelegate &operator=(const AppDelegate &) = delete;

    void applicationDidFinishLaunching() override;
    // Only the first URL reaches the client manager.
    void applicationOpenUrls(const std::vector<std::string> &urls) override;
    // "Later" while the client manager ends its session, which the main loop keeps running for; the reply follows
    // once it has ended (bounded by the viewer).
    platform::ui::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    [[nodiscard]] bool applicationSupportsSecureRestorableState() const { return true; }
    // The main window quits the application itself, from the pages that allow it.
    [[nodiscard]] bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // Label to folder under the home folder: the application's, the Mivo library's and the metric log.
    [[nodiscard]] static const std::map<std::string, std::string> &logFolderMap();
    static constexpr const char *logLabel = "quorvel-client-manager";

    [[nodiscard]] const std::shared_ptr<IQuorvelClientManager> &quorvelClientManager() const {
        return quorvelClientManager_;
    }

private:
    // The quit's second half: the client manager ends the session, then the application is told to go on ending.
    static platform::async::Task<void>
    endSessionThenTerminate(std::shared_ptr<IQuorvelClientManager> manager, platform::logging::Logger logger);
    void openStandardErrorPipe();
    void checkSystemLanguage();
    void checkForUpdate();
    void onStartup();
    // The error page, when the deployment's settings file was refused or holds what cannot be used.
    void showDeploymentProblems();

    // Set once logging is set up.
    std::optional<platform::logging::Logger> logger_;
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager_;
    std::shared_ptr<IQuorvelCommandLine> quorvelCommandLine_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::shared_ptr<IUpdateManager> updateManager_;
    std::shared_ptr<AppDependencyProvider> appDependencyProvider_;
    std::unique_ptr<StandardErrorPipe> pipe_;
    int standardErrorDescriptor_;
};

} // namespace app
