#include "support/DelegateFixture.h"

#include "app/AppNavigationRoutesRegistrar.h"
#include "app/CurrentUserContext.h"
#include "app/IAppNavigationRoutesRegistrar.h"
#include "app/IQuorvelTimerFactory.h"
#include "app/ITarnikViewerOrchestrator.h"
#include "app/IUIUtility.h"
#include "app/IWindowControllerFactory.h"
#include "app/diagnostics/IFileUtility.h"
#include "app/diagnostics/IQuorvelLogFileUploadManager.h"
#include "app/diagnostics/LogUpload.h"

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
#include "services/metrics/ICommonDimensionProvider.h"
#include "services/metrics/IMetricPublisher.h"
#include "viewer/IViewerEndpointsProber.h"

#include "platform/foundation/JsonCoding.h"

namespace {

using namespace app;
using namespace app::testsupport;

// The program's registrations, with the stand-ins for what they still lack, logging into the recording handler.
class RegistrationsTest : public DelegateTest {
protected:
    void SetUp() override {
        DelegateTest::SetUp();
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        provider->registerDependencies(programAssemblies(journal));
    }

    // Whether two top-level resolutions of |Service| give one object.
    template <class Service> bool sharedAcrossResolutions() {
        auto first = provider->resolveService<Service>();
        auto second = provider->resolveService<Service>();
        return first == second;
    }
};

TEST_F(RegistrationsTest, EachServiceHasTheScopeOfItsRegistration) {
    struct Case {
        const char *name;
        bool (RegistrationsTest::*shared)();
        bool containerScope;
    };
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
        {"C6", &RegistrationsTest::sharedAcrossResolutions<IWindowControllerFactory>, false},
        {"C7", &RegistrationsTest::sharedAcrossResolutions<IErrorPageViewController>, false},
        {"C14", &RegistrationsTest::sharedAcrossResolutions<ITarnikViewerOrchestrator>, true},
        {"C15", &RegistrationsTest::sharedAcrossResolutions<IAppNavigationRoutesRegistrar>, false},
        {"C21", &RegistrationsTest::sharedAcrossResolutions<IQuorvelPresignedUrlFetcher>, false},
        {"C22", &RegistrationsTest::sharedAcrossResolutions<IQuorvelTimerFactory>, true},
        {"C23", &RegistrationsTest::sharedAcrossResolutions<IQuorvelLogFileStowaUploader>, false},
        {"C24", &RegistrationsTest::sharedAcrossResolutions<IFileUtility>, false},
        {"C25", &RegistrationsTest::sharedAcrossResolutions<IQuorvelLogFileUploadManager>, false},
        {"C26", &RegistrationsTest::sharedAcrossResolutions<IQuorvelClientWindowManager>, true},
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
    for (const auto &entry : log->entries()) {
        if (entry.label == "metrics" && entry.message.find("\"Probe\"") != std::string::npos) {
            datum = platform::foundation::readJson(entry.message);
        }
    }
    ASSERT_TRUE(datum) << "no metric line";
    std::map<std::string, std::string> dimensions;
    for (const auto &dimension : *datum->find("Dimensions")->ifArray()) {
        dimensions[*dimension.find("Name")->ifString()] = *dimension.find("Value")->ifString();
    }
    EXPECT_EQ(dimensions["CID"], clientId);
    EXPECT_EQ(dimensions["ClientVersion"], "Version 1.2.3");
    EXPECT_EQ(dimensions.count("TazuAccountId"), 0u) << "no user signed in yet";
    provider->resolveService<CurrentUserContext>()->setTazuAccountId("123456789012");
    metrics->emitCount("Probe", 1, {});
    EXPECT_NE(log->entries().back().message.find("123456789012"), std::string::npos);
}

TEST(ServiceRegistrationsDeathTest, AFactoryWhoseDependencyIsMissingStopsWithItsRegistrationsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::logging::LoggingSystem::setDefaultLogger(
        platform::logging::Logger("death", std::make_shared<::testsupport::EchoHandler>()));
    // The user context belongs to the application's assembly; without it the dimensions cannot be built, and the
    // innermost factory names itself.
    AppDependencyProvider provider;
    provider.registerDependencies({std::make_shared<ServiceModuleAssembly>()});
    EXPECT_DEATH(
        (void)provider.resolve<services::IMetricService>(),
        "Fatal error: Registering ICommonDimensionProvider failed\\. Cannot resolve CurrentUserContext "
        "\\([^ ]*ServiceModuleAssembly\\.cpp:[0-9]+\\)");
}

} // namespace
