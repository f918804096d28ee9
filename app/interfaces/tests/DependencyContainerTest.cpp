/*
 * Checks how a dependency provider registers assemblies, resolves types from them and fails when
 * one is missing. CatalogAssembly describes a two-step graph in which the catalog service needs
 * the gateway factory; its flag can leave the second registration out, so the same assembly serves
 * the working and the failing cases. Where a test registers anything, registerDependencies comes
 * first and resolving after it. An unregistered type gives null from resolve and an exception from
 * resolveService, while a missing dependency inside a factory ends the process.
 */
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/Registering.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/EchoHandler.h"

#include <gtest/gtest.h>

namespace app::testsupport {

// Registered by no assembly here, which makes it the unknown type in the failure test.
struct IErrorPageViewController {
    virtual ~IErrorPageViewController() = default;
};
struct IKalvorPortalApiGatewayFactory {
    virtual ~IKalvorPortalApiGatewayFactory() = default;
};
struct IQuorvelCatalogService {
    virtual ~IQuorvelCatalogService() = default;
};
// Keeps the factory it was given, so a test can compare the instances that two services received.
struct QuorvelCatalogService : IQuorvelCatalogService {
    explicit QuorvelCatalogService(std::shared_ptr<IKalvorPortalApiGatewayFactory> f) : factory(std::move(f)) {}
    std::shared_ptr<IKalvorPortalApiGatewayFactory> factory;
};
struct GatewayFactory : IKalvorPortalApiGatewayFactory {};

// Registers the catalog service; the gateway factory only when asked.
class CatalogAssembly : public platform::di::Assembly {
public:
    // The counter is borrowed: the factory keeps the raw pointer, so the counter must outlive each
    // use of the container. Null means that nothing is counted.
    explicit CatalogAssembly(bool withGateway, int *factoryRuns = nullptr)
        : withGateway_(withGateway), factoryRuns_(factoryRuns) {}
    void assemble(platform::di::Container &container) override {
        // The lambda captures this copy and not the assembly, so the factory does not depend on
        // how long the assembly lives.
        int *runs = factoryRuns_;
        app::registerFactory<IQuorvelCatalogService>(container, [runs](platform::di::Resolver &r) {
            if (runs != nullptr) {
                ++*runs;
            }
            // The gateway factory is looked up when this lambda runs, not when it is registered.
            // That is why it may be registered further down, or not at all, without registration
            // failing.
            return std::make_shared<QuorvelCatalogService>(app::requireDependency<IKalvorPortalApiGatewayFactory>(r));
        });
        if (withGateway_) {
            app::registerFactory<IKalvorPortalApiGatewayFactory>(container, [](platform::di::Resolver &) {
                return std::make_shared<GatewayFactory>();
            }).inObjectScope(platform::di::ObjectScope::container);
        }
    }

private:
    bool withGateway_;
    int *factoryRuns_;
};

} // namespace app::testsupport

namespace app::dependencycontainertest {

using app::AppDependencyProvider;
using app::DependencyInjectionError;
using app::IDependencyResolver;
using namespace app::testsupport;

// The application's own assemblies live in app/client, whose tests resolve through all three.
std::vector<std::shared_ptr<platform::di::Assembly>> providerAssemblyOnly() {
    return {std::make_shared<AppDependencyProvider::DependencyProviderAssembly>()};
}

// Uses the process-wide provider, so what it registers stays there after the test.
TEST(AppDependencyProvider, ResolverIsTheSharedProviderEveryTime) {
    auto provider = AppDependencyProvider::shared();
    provider->registerDependencies(providerAssemblyOnly());
    auto first = provider->resolve<IDependencyResolver>();
    auto second = provider->resolveService<IDependencyResolver>();
    // The cast turns the provider into the interface pointer, so both sides compare the same base
    // subobject of one object.
    EXPECT_EQ(first.get(), static_cast<IDependencyResolver *>(provider.get()));
    EXPECT_EQ(first, second);
}

TEST(AppDependencyProvider, UnregisteredTypeFailsWithItsUnqualifiedName) {
    auto provider = std::make_shared<AppDependencyProvider>();
    provider->registerDependencies(providerAssemblyOnly());
    EXPECT_EQ(provider->resolve<IErrorPageViewController>(), nullptr);
    // Caught by hand and not with EXPECT_THROW, because the name and text carried by the exception
    // are checked too.
    try {
        (void)provider->resolveService<IErrorPageViewController>();
        FAIL() << "an unregistered type must fail";
    } catch (const DependencyInjectionError &e) {
        EXPECT_EQ(e.typeName(), "IErrorPageViewController");
        EXPECT_EQ(e.errorDescription(), "Cannot resolve IErrorPageViewController");
    }
    EXPECT_EQ(DependencyInjectionError::resolve("").description(), "Cannot resolve ");
}

TEST(AppDependencyProvider, ANewProviderStartsEmpty) {
    AppDependencyProvider provider;
    EXPECT_EQ(provider.resolve<IDependencyResolver>(), nullptr);
}

TEST(AppDependencyProvider, RegistrationBuildsNothingSoAnUnresolvedFactoryGoesUnnoticed) {
    int runs = 0;
    AppDependencyProvider provider;
    // With false the catalog service's dependency is missing, yet nothing fails here: the counter
    // stays at 0 because no factory has run.
    provider.registerDependencies({std::make_shared<CatalogAssembly>(false, &runs)});
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(provider.resolve<IKalvorPortalApiGatewayFactory>(), nullptr);
}

TEST(AppDependencyProvider, FactoriesGetTheirDependenciesInTheirScopes) {
    AppDependencyProvider provider;
    provider.registerDependencies({std::make_shared<CatalogAssembly>(true)});
    // The downcast holds because CatalogAssembly registers QuorvelCatalogService for this
    // interface.
    auto a = std::static_pointer_cast<QuorvelCatalogService>(provider.resolveService<IQuorvelCatalogService>());
    auto b = std::static_pointer_cast<QuorvelCatalogService>(provider.resolveService<IQuorvelCatalogService>());
    EXPECT_NE(a, b) << "graph scope: one per top-level resolution";
    EXPECT_EQ(a->factory, b->factory) << "container scope: one per process";
}

TEST(AppDependencyProviderDeathTest, MissingDependencyStopsWithTheRegistrationMessageAndPlace) {
    // The threadsafe style starts the test program again for the child, which runs this test from
    // its beginning up to the death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the statement that dies, since the expected output ends with the logger's
    // "critical" line, after the "Fatal error" line.
    platform::logging::LoggingSystem::setDefaultLogger(
        platform::logging::Logger("death", std::make_shared<::testsupport::EchoHandler>()));
    AppDependencyProvider provider;
    provider.registerDependencies({std::make_shared<CatalogAssembly>(false)});
    // On standard error and in the log, the place named is the assembly's registration, not the helpers between
    // it and the stop.
    EXPECT_DEATH(
        (void)provider.resolve<IQuorvelCatalogService>(),
        "Fatal error: Registering IQuorvelCatalogService failed\\. Cannot resolve IKalvorPortalApiGatewayFactory "
        "\\([^ ]*DependencyContainerTest\\.cpp:[0-9]+\\)\n"
        "critical [^ ]*DependencyContainerTest\\.cpp:[0-9]+ Registering IQuorvelCatalogService failed");
}

} // namespace app::dependencycontainertest
