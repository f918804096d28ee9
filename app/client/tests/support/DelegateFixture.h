#pragma once

#include "support/StandIns.h"

#include "app/client/AppDelegate.h"
#include "app/client/QuorvelCommandLine.h"
#include "app/updates/IUpdateManager.h"

#include "services/metrics/IMetricService.h"
#include "services/metrics/Metrics.h"

#include "platform/logging/LogManager.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/EchoHandler.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace app::testsupport {

// A command line over given arguments.
class ArgumentsCommandLine final : public IQuorvelCommandLine {
public:
    explicit ArgumentsCommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    [[nodiscard]] bool isBetaEnvironment() const override { return QuorvelCommandLine::isBetaEnvironment(arguments_); }
    [[nodiscard]] std::optional<platform::logging::Level> logLevel() const override {
        return QuorvelCommandLine::logLevel(arguments_);
    }

private:
    std::vector<std::string> arguments_;
};

// The metric service that only records the names it was given.
class RecordingMetricService final : public services::IMetricService {
public:
    explicit RecordingMetricService(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void emitCount(const std::string &name, double, const services::MetricDimensionList &) override {
        journal_->add("count " + name);
    }
    void emitSuccess(const std::string &name, const services::MetricDimensionList &) override {
        journal_->add("success " + name);
    }
    void emitError(const std::string &name, const services::MetricDimensionList &) override {
        journal_->add("error " + name);
    }
    void emitTime(
        const std::string &,
        double,
        const services::MetrivoClientTypes::StandardUnit &,
        const services::MetricDimensionList &) override {}
    void emitTime(
        const std::string &,
        services::Timestamp,
        double,
        const services::MetrivoClientTypes::StandardUnit &,
        const services::MetricDimensionList &) override {}

protected:
    void instrumentErased(
        const std::function<void()> &function,
        const std::string &name,
        const services::MetricDimensionList &) override {
        journal_->add("instrument " + name);
        function();
    }
    platform::async::Task<void> instrumentAsyncErased(
        std::function<platform::async::Task<void>()> function, std::string, services::MetricDimensionList) override {
        co_await function();
    }

private:
    std::shared_ptr<Journal> journal_;
};

class RecordingUpdateManager final : public IUpdateManager {
public:
    RecordingUpdateManager(std::shared_ptr<Journal> journal, std::string failure)
        : journal_(std::move(journal)), failure_(std::move(failure)) {}
    void configureUpdater(bool useBetaEndpoint) override {
        journal_->add(std::string("configureUpdater ") + (useBetaEndpoint ? "beta" : "production"));
    }
    void checkForUpdatesInBackground() override {
        journal_->add("checkForUpdatesInBackground");
        if (!failure_.empty()) {
            throw std::runtime_error(failure_);
        }
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string failure_;
};

// The four services start-up holds, as recording fakes; |leaveOut| names one the container lacks.
class FourServicesAssembly final : public platform::di::Assembly {
public:
    FourServicesAssembly(std::shared_ptr<Journal> journal, std::string leaveOut = {})
        : journal_(std::move(journal)), leaveOut_(std::move(leaveOut)) {}
    void assemble(platform::di::Container &container) override {
        auto journal = journal_;
        if (leaveOut_ != "IMetricService") {
            container.registerService<services::IMetricService>([journal](platform::di::Resolver &) {
                journal->add("made IMetricService");
                return std::make_shared<RecordingMetricService>(journal);
            });
        }
        if (leaveOut_ != "IQuorvelSettingsService") {
            container.registerService<services::IQuorvelSettingsService>([journal](platform::di::Resolver &) {
                journal->add("made IQuorvelSettingsService");
                return std::make_shared<::testsupport::FakeSettingsService>();
            });
        }
        if (leaveOut_ != "IQuorvelClientManager") {
            container.registerService<IQuorvelClientManager>([journal](platform::di::Resolver &) {
                journal->add("made IQuorvelClientManager");
                return std::make_shared<::testsupport::NeutralClientManager>();
            });
        }
        if (leaveOut_ != "IUpdateManager") {
            container.registerService<IUpdateManager>([journal](platform::di::Resolver &) {
                journal->add("made IUpdateManager");
                return std::make_shared<RecordingUpdateManager>(journal, "");
            });
        }
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string leaveOut_;
};

// A temporary home, the application's resources as the main bundle, a fresh headless application, and the start-up
// environment of a delegate: the given assemblies, logging into one recording handler (or, for death tests, echoed
// to standard error), the Mivo logger only noted, and standard error replaced by a pipe of the test's own.
class DelegateTest : public ::testing::Test {
public:
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        services::Metrics::resetForTesting();
        platform::ui::Application::shared().resetForTesting();
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{
                {"CFBundleName", "quorvel-client"},
                {"CFBundleIdentifier", "com.quorvel.client.tests"},
                {"CFBundleVersion", "1.2.3"}},
            QUORVEL_APP_RESOURCES));
        ASSERT_EQ(::pipe2(standardError_, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(standardError_[0], F_SETFL, O_NONBLOCK), 0);
    }
    void TearDown() override {
        // The container's window controllers outlive it through reference cycles among the program's singletons:
        // their windows are hidden so that the next case of this process sees only the windows it showed.
        for (const auto &window : platform::ui::Application::shared().windows()) {
            window->orderOut();
        }
        platform::ui::Application::shared().resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
        services::Metrics::resetForTesting();
        platform::logging::LogManager::resetForTesting();
        ::close(standardError_[0]);
        ::close(standardError_[1]);
    }

    AppDelegate::Environment environment(
        std::vector<std::shared_ptr<platform::di::Assembly>> assemblies,
        std::vector<std::string> arguments = {"quorvel-client"}) {
        AppDelegate::Environment environment;
        environment.provider = provider;
        environment.registerDependencies = [assemblies = std::move(assemblies)](AppDependencyProvider &p) {
            p.registerDependencies(assemblies);
        };
        environment.bootstrapLogging =
            [this](
                const std::string &label, std::map<std::string, std::string> folders, platform::logging::Level level) {
                journal->add("bootstrapLogging " + label + " " + std::string(platform::logging::levelName(level)));
                bootstrappedFolders = std::move(folders);
                auto handler =
                    echo
                        ? std::shared_ptr<platform::logging::LogHandler>(std::make_shared<::testsupport::EchoHandler>())
                        : std::shared_ptr<platform::logging::LogHandler>(log);
                platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });
            };
        environment.initMivoLogger = [this] { journal->add("initMivoLogger"); };
        environment.standardErrorDescriptor = redirectStandardError ? STDERR_FILENO : standardError_[1];
        environment.commandLine = std::make_shared<ArgumentsCommandLine>(std::move(arguments));
        return environment;
    }

    // Writes |bytes| where the delegate reads standard error.
    void writeStandardError(const std::string &bytes) const {
        ASSERT_EQ(::write(standardError_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What reached the test's own pipe (not the log).
    [[nodiscard]] std::string readOwnPipe() const {
        std::string text;
        char buffer[256];
        ssize_t got = 0;
        while ((got = ::read(standardError_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    [[nodiscard]] bool waitForLine(platform::logging::Level level, const std::string &message) const {
        return platform::async::runMainUntil([&] { return log->contains(level, message); }, std::chrono::seconds(10));
    }

    ::testsupport::TempHome home;
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // The shared one: the container hands it out as IDependencyResolver, and the routes resolve their pages there.
    std::shared_ptr<AppDependencyProvider> provider = AppDependencyProvider::shared();
    std::map<std::string, std::string> bootstrappedFolders;
    // Death tests: every record on the real standard error, where the stop message goes too.
    bool echo = false;
    // The delegate carries the real standard error into the log (else a pipe of the test's own).
    bool redirectStandardError = false;

private:
    int standardError_[2] = {-1, -1};
};

} // namespace app::testsupport
