/*
 * Checks the program's dependency registrations by resolving services from a container filled with
 * its assemblies. The tests cover how long a resolved object is shared, what the client manager's
 * object graph consists of, what a metric carries, and that starting the client manager brings up
 * the main window and menu. The fixture sends logging to a recording handler, from which the
 * metric lines are read back. The death tests at the end take a dependency away and expect the
 * process to stop with a message naming the registration that asked for it.
 */
#include "support/DelegateFixture.h"

#include "app/client/AppNavigationRoutesRegistrar.h"
#include "app/client/DeploymentSettings.h"
#include "app/diagnostics/IFileUtility.h"
#include "app/diagnostics/IQuorvelLogFileUploadManager.h"
#include "app/diagnostics/LogUpload.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IFleetLoginViewController.h"
#include "app/interfaces/IHealthCheckManager.h"
#include "app/interfaces/IQuorvelTimerFactory.h"
#include "app/interfaces/ISessionTimeManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/IUserpoolManager.h"
#include "app/menus/IMenuActionHandler.h"
#include "app/menus/MenuIds.h"
#include "app/session/FleetLoginViewController.h"
#include "app/signin/IKalvorPortalJSBridgeFactory.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IWindowControllerFactory.h"

#include "services/IExternalSAMLService.h"
#include "services/IJsonConverterService.h"
#include "services/IKalvorDataChannelService.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/ILanguageService.h"
#include "services/IQuorvelCatalogService.h"
#include "services/IQuorvelClientIdProvider.h"
#include "services/IQuorvelEndpointParser.h"
#include "services/IQuorvelFeedbackService.h"
#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelUserSettingCategoryProvider.h"
#include "services/IQuorvelUserpoolService.h"
#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelSettingsService.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/metrics/ICommonDimensionProvider.h"
#include "services/metrics/IMetricPublisher.h"
#include "viewer/IViewerEndpointsProber.h"
#include "viewer/TarnikViewer.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/ui/Menu.h"

#include <algorithm>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using namespace app;
using namespace app::testsupport;

// The program's registrations, with the stand-ins for what they still lack, logging into the recording handler.
class RegistrationsTest : public DelegateTest {
protected:
    void SetUp() override {
        DelegateTest::SetUp();
        // The closure keeps its own shared pointer to the recording handler, and whatever label a
        // logger asks for, it gets this one handler. That is why the metric lines can be found in
        // the log.
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        provider->registerDependencies(programAssemblies());
    }

    // Whether two top-level resolutions of |Service| give one object.
    template <class Service> bool sharedAcrossResolutions() {
        // The first object is still held while the second is made, so a new object cannot land at
        // the freed address of the old one and pass for the same.
        auto first = provider->resolveService<Service>();
        auto second = provider->resolveService<Service>();
        return first == second;
    }
};

TEST_F(RegistrationsTest, EachServiceHasTheScopeOfItsRegistration) {
    // The member pointer names one instantiation of sharedAcrossResolutions, which lets a single
    // table hold services of unrelated types. containerScope is the answer expected from it: true
    // when the container hands out one object again and again.
    struct Case {
        const char *name;
        bool (RegistrationsTest::*shared)();
        bool containerScope;
    };
    // False covers graph scope too: such a service is shared within one resolution, but the two
    // top-level calls here each begin a graph of their own. When a registration's scope changes,
    // its row has to change with it.
    const Case cases[] = {
        {"B1", &RegistrationsTest::sharedAcrossResolutions<viewer::IViewerEndpointsProber>, true},
        {"B2", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelEndpointParser>, false},
        {"B3", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelClientIdProvider>, true},
        {"B4", &RegistrationsTest::sharedAcrossResolutions<services::ILanguageService>, false},
        {"B5", &RegistrationsTest::sharedAcrossResolutions<services::IJsonConverterService>, false},
        {"B6", &RegistrationsTest::sharedAcrossResolutions<services::IExternalSAMLService>, false},
        {"B7", &RegistrationsTest::sharedAcrossResolutions<services::IKalvorPortalApiGatewayFactory>, false},
        {"B8", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelCatalogService>, false},
        {"B9", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelSessionService>, false},
        {"B10", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelFeedbackService>, false},
        {"B11", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelUserpoolService>, false},
        {"B12", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelUserSettingCategoryProvider>, false},
        {"B13", &RegistrationsTest::sharedAcrossResolutions<services::IQuorvelSettingsService>, false},
        {"B14", &RegistrationsTest::sharedAcrossResolutions<services::IKalvorDataChannelService>, true},
        {"B15", &RegistrationsTest::sharedAcrossResolutions<services::ICommonDimensionProvider>, false},
        {"B16", &RegistrationsTest::sharedAcrossResolutions<services::IMetricPublisher>, false},
        {"B17", &RegistrationsTest::sharedAcrossResolutions<services::IMetricService>, false},
        {"C1", &RegistrationsTest::sharedAcrossResolutions<IUIUtility>, true},
        {"C2", &RegistrationsTest::sharedAcrossResolutions<CurrentUserContext>, true},
        {"C3", &RegistrationsTest::sharedAcrossResolutions<IQuorvelCommandLine>, true},
        {"C4", &RegistrationsTest::sharedAcrossResolutions<IUpdateManager>, true},
        {"C5", &RegistrationsTest::sharedAcrossResolutions<IKalvorPortalJSBridgeFactory>, false},
        {"C6", &RegistrationsTest::sharedAcrossResolutions<IWindowControllerFactory>, false},
        {"C7", &RegistrationsTest::sharedAcrossResolutions<IErrorPageViewController>, false},
        {"C10", &RegistrationsTest::sharedAcrossResolutions<IFleetLoginViewController>, false},
        {"C11", &RegistrationsTest::sharedAcrossResolutions<IAppLaunchViewController>, false},
        {"C12", &RegistrationsTest::sharedAcrossResolutions<IMenuActionHandler>, true},
        {"C13", &RegistrationsTest::sharedAcrossResolutions<IApplicationMenuManager>, true},
        {"C14", &RegistrationsTest::sharedAcrossResolutions<ITarnikViewerOrchestrator>, true},
        {"C15", &RegistrationsTest::sharedAcrossResolutions<IAppNavigationRoutesRegistrar>, false},
        {"C17", &RegistrationsTest::sharedAcrossResolutions<ICertificateBasedAuthManager>, true},
        {"C18", &RegistrationsTest::sharedAcrossResolutions<IUserpoolManager>, true},
        {"C19", &RegistrationsTest::sharedAcrossResolutions<ISessionTimeManager>, false},
        {"C20", &RegistrationsTest::sharedAcrossResolutions<IHealthCheckManager>, false},
        {"C21", &RegistrationsTest::sharedAcrossResolutions<IQuorvelPresignedUrlFetcher>, false},
        {"C22", &RegistrationsTest::sharedAcrossResolutions<IQuorvelTimerFactory>, true},
        {"C23", &RegistrationsTest::sharedAcrossResolutions<IQuorvelLogFileStowaUploader>, false},
        {"C24", &RegistrationsTest::sharedAcrossResolutions<IFileUtility>, false},
        {"C25", &RegistrationsTest::sharedAcrossResolutions<IQuorvelLogFileUploadManager>, false},
        {"C26", &RegistrationsTest::sharedAcrossResolutions<IQuorvelClientWindowManager>, true},
        {"C27", &RegistrationsTest::sharedAcrossResolutions<IQuorvelClientManager>, true},
        {"C28", &RegistrationsTest::sharedAcrossResolutions<viewer::TarnikViewer>, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((this->*c.shared)(), c.containerScope);
    }
    // The command line of the container is the one start-up reads.
    EXPECT_EQ(
        provider->resolveService<IQuorvelCommandLine>(),
        std::static_pointer_cast<IQuorvelCommandLine>(QuorvelCommandLine::shared()));
}

TEST_F(RegistrationsTest, EveryMetricCarriesTheContainersClientIdentifierAndTheBundleVersion) {
    auto metrics = provider->resolveService<services::IMetricService>();
    metrics->emitCount("Probe", 1, {});
    const std::string clientId = provider->resolveService<services::IQuorvelClientIdProvider>()->getClientId();
    std::optional<platform::foundation::Value> datum;
    // The loop does not stop at the first match, so the latest matching line is the one parsed.
    // The quotes around Probe make the search hit the name as a JSON string, not a longer word
    // that contains it.
    for (const auto &entry : log->entries()) {
        if (entry.label == "metrics" && entry.message.find("\"Probe\"") != std::string::npos) {
            datum = platform::foundation::readJson(entry.message);
        }
    }
    ASSERT_TRUE(datum) << "no metric line";
    // The metric lists its dimensions as an array of Name and Value objects; a map makes them easy
    // to look up by name.
    std::map<std::string, std::string> dimensions;
    for (const auto &dimension : *datum->find("Dimensions")->ifArray()) {
        dimensions[*dimension.find("Name")->ifString()] = *dimension.find("Value")->ifString();
    }
    EXPECT_EQ(dimensions["CID"], clientId);
    EXPECT_EQ(dimensions["ClientVersion"], "Version 1.2.3");
    // count looks without inserting, whereas operator[] would add an empty entry and hide whether
    // the dimension was sent.
    EXPECT_EQ(dimensions.count("TazuAccountId"), 0u) << "no user signed in yet";
    // The metric service was resolved before the account id is set. It can pick the id up because
    // the user context is one object for the whole container, and because the dimensions are read
    // when a metric is emitted, not when the service is built.
    provider->resolveService<CurrentUserContext>()->setTazuAccountId("123456789012");
    metrics->emitCount("Probe", 1, {});
    // Looks at the very last entry, so nothing else may be logged after the metric line.
    EXPECT_NE(log->entries().back().message.find("123456789012"), std::string::npos);
}

// Counts what the graph-scoped services of the client manager's graph make, each registered as the program does.
class CountingAssembly final : public platform::di::Assembly {
public:
    explicit CountingAssembly(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void assemble(platform::di::Container &container) override {
        using platform::di::Resolver;
        // The factories capture this local copy of the shared pointer rather than the assembly
        // itself, so they do not depend on the assembly staying alive.
        auto journal = journal_;
        registerFactory<services::IJsonConverterService>(container, [journal](Resolver &) {
            journal->add("IJsonConverterService");
            return std::make_shared<services::JsonConverterService>();
        });
        registerFactory<services::IQuorvelUserSettingCategoryProvider>(container, [journal](Resolver &) {
            journal->add("IQuorvelUserSettingCategoryProvider");
            return std::make_shared<services::QuorvelUserSettingCategoryProvider>();
        });
        // The dependencies are asked for through the resolver passed in, which belongs to the
        // resolution under way. That is what lets the settings service and the gateway factory
        // below receive the same JSON converter.
        registerFactory<services::IQuorvelSettingsService>(container, [journal](Resolver &r) {
            journal->add("IQuorvelSettingsService");
            return std::make_shared<services::QuorvelSettingsService>(
                requireDependency<services::IJsonConverterService>(r),
                requireDependency<services::IQuorvelUserSettingCategoryProvider>(r));
        });
        // The client id provider is not replaced by this assembly, so making one leaves no journal
        // entry. The session is fetched from the deployment settings when the factory runs, not
        // when it is registered.
        registerFactory<services::IKalvorPortalApiGatewayFactory>(container, [journal](Resolver &r) {
            journal->add("IKalvorPortalApiGatewayFactory");
            return std::make_shared<services::KalvorPortalApiGatewayFactory>(
                requireDependency<services::IJsonConverterService>(r),
                requireDependency<services::IQuorvelClientIdProvider>(r),
                DeploymentSettings::current()->session());
        });
    }

private:
    // Shared with the test, which reads the entries after resolving.
    std::shared_ptr<Journal> journal_;
};

TEST_F(RegistrationsTest, TheClientManagerIsOneHubThatItsWindowManagerAndEveryLogonPageShare) {
    auto clientManager = provider->resolveService<IQuorvelClientManager>();
    EXPECT_EQ(provider->resolveService<IQuorvelClientManager>(), clientManager);
    EXPECT_EQ(clientManager->quorvelClientWindowManager(), provider->resolveService<IQuorvelClientWindowManager>());
    EXPECT_EQ(clientManager->applicationMenuManager(), provider->resolveService<IApplicationMenuManager>());

    // Each showing of the logon page gets a page of its own, on the one hub and the one user context.
    auto first =
        std::dynamic_pointer_cast<FleetLoginViewController>(provider->resolveService<IFleetLoginViewController>());
    auto second =
        std::dynamic_pointer_cast<FleetLoginViewController>(provider->resolveService<IFleetLoginViewController>());
    // The casts give null if the registration makes some other class, and the loop below would
    // then dereference it.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The pages differ, but what they point to must not: a second hub or user context would split
    // the sign-in state between pages.
    for (const auto &page : {first, second}) {
        EXPECT_EQ(page->quorvelClientManager(), clientManager);
        EXPECT_EQ(page->currentUserContext(), provider->resolveService<CurrentUserContext>());
    }
}

TEST_F(RegistrationsTest, OneResolutionOfTheClientManagerMakesEachGraphScopedServiceOnce) {
    // The counting assembly comes last so that its registrations take the place of the program's
    // for the same four services.
    provider->registerDependencies({
        std::make_shared<AppDependencyProvider::DependencyProviderAssembly>(),
        std::make_shared<ServiceModuleAssembly>(),
        std::make_shared<ApplicationModuleAssembly>(),
        std::make_shared<StandInAssembly>(),
        std::make_shared<CountingAssembly>(journal),
    });
    (void)provider->resolveService<IQuorvelClientManager>();
    // The JSON converter is the telling one: both the settings service and the gateway factory
    // require it, so without sharing inside the graph it would be journalled at least twice.
    const std::vector<std::string> once = {
        "IJsonConverterService",
        "IQuorvelUserSettingCategoryProvider",
        "IQuorvelSettingsService",
        "IKalvorPortalApiGatewayFactory"};
    auto made = journal->entries();
    // Sorting removes the order of construction, which depends on who asks first, but keeps
    // duplicates: a service made twice leaves one entry too many and the lists differ.
    std::sort(made.begin(), made.end());
    auto sortedOnce = once;
    std::sort(sortedOnce.begin(), sortedOnce.end());
    EXPECT_EQ(made, sortedOnce);
    // The settings service that start-up holds is one of its own.
    (void)provider->resolveService<services::IQuorvelSettingsService>();
    // One entry comes from the client manager's graph and one from the resolution just made, since
    // graph scope does not reach across top-level calls.
    const auto after = journal->entries();
    EXPECT_EQ(std::count(after.begin(), after.end(), "IQuorvelSettingsService"), 2);
}

TEST_F(RegistrationsTest, TheClientManagerStartsTheMainWindowOnTheHomePageAndFillsTheMainMenu) {
    // The menu has to be in place before start, because the client manager fills the application's
    // existing main menu.
    platform::ui::Application::shared().setMainMenu(std::make_shared<platform::ui::Menu>("Main"));
    auto clientManager = provider->resolveService<IQuorvelClientManager>();
    clientManager->start();
    auto windowManager = clientManager->quorvelClientWindowManager();
    windowManager->showMainWindow();
    EXPECT_EQ(typeid(*windowManager->getCurrentViewController()), typeid(StandInStartPage));
    // The menus are built on the main thread once the hub has started.
    auto mainMenu = platform::ui::Application::shared().mainMenu();
    // The menu is not yet filled when start returns, so the main loop has to turn until the quit
    // item appears. The assertion stops the test after ten seconds if it never does.
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] { return mainMenu->itemWithIdentifier(MenuIds::appQuit) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_GE(mainMenu->items.size(), 5u);
}

// A collaborator that the container cannot give stops the program at the resolution of the client manager, after
// start-up has set logging up, with the message of the innermost registration that asked for it.
TEST_F(DelegateTest, AMissingCollaboratorOfTheClientManagerStopsTheStartUpWithItsRegistrationsMessage) {
    // In this style the death test runs the test program anew for the child instead of only
    // forking, which avoids trouble with threads that already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_DEATH matches its pattern against the child's stderr, so the log lines have to be
    // written there as well as recorded.
    echo = true;
    struct Case {
        const char *name;
        std::shared_ptr<platform::di::Assembly> without;
        const char *message;
        std::set<std::string> realOnes; // the program's own, not the tests' stand-ins
    };
    // Each case swaps one registration for a factory that returns null. The message names the
    // registration whose factory asked for the missing service, not the client manager at the top:
    // without the timer factory, for example, it is the certificate logon manager that is named.
    const Case cases[] = {
        {"the timer factory, first asked for by the certificate logon manager",
         std::make_shared<ReplacingAssembly<IQuorvelTimerFactory>>([] { return nullptr; }),
         "Registering ICertificateBasedAuthManager failed\\. Cannot resolve IQuorvelTimerFactory",
         {}},
        {"the external SAML manager",
         std::make_shared<ReplacingAssembly<IExternalSAMLManager>>([] { return nullptr; }),
         "Registering IQuorvelClientManager failed\\. Cannot resolve IExternalSAMLManager",
         {}},
        {"the external SAML service, whose manager's message names the class",
         std::make_shared<ReplacingAssembly<services::IExternalSAMLService>>([] { return nullptr; }),
         "Registering ExternalSAMLManager failed\\. Cannot resolve IExternalSAMLService",
         {"IExternalSAMLManager"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third case needs the program's real SAML manager, since it is that manager's
        // registration that asks for the SAML service and gives the expected message.
        auto assemblies = programAssemblies(c.realOnes);
        // Added at the end so that the null factory replaces the registration made before it.
        assemblies.push_back(c.without);
        // The pattern wants the logger's success line first and the fatal error somewhere after
        // it, with other log lines allowed between. This proves the order as well as the message:
        // logging was up before the failure.
        EXPECT_DEATH(
            (void)std::make_shared<AppDelegate>(environment(assemblies)),
            std::string("Logger initialized successfully(.|\n)*Fatal error: ") + c.message);
    }
}

TEST(ServiceRegistrationsDeathTest, AFactoryWhoseDependencyIsMissingStopsWithItsRegistrationsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This test has no fixture to set logging up, so it installs a logger that echoes, which gives
    // EXPECT_DEATH the message to match.
    platform::logging::LoggingSystem::setDefaultLogger(
        platform::logging::Logger("death", std::make_shared<::testsupport::EchoHandler>()));
    // The user context belongs to the application's assembly; without it the dimensions cannot be built, and the
    // innermost factory names itself.
    AppDependencyProvider provider;
    provider.registerDependencies({std::make_shared<ServiceModuleAssembly>()});
    // The metric service is what is asked for, yet the error names the dimension provider, the
    // factory further in that needs the user context. The pattern leaves the source folder and the
    // line number open, so neither the build location nor an edit to the assembly breaks the test.
    EXPECT_DEATH(
        (void)provider.resolve<services::IMetricService>(),
        "Fatal error: Registering ICommonDimensionProvider failed\\. Cannot resolve CurrentUserContext "
        "\\([^ ]*ServiceModuleAssembly\\.cpp:[0-9]+\\)");
}

} // namespace
