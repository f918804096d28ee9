#include "support/DelegateFixture.h"

#include "app/client/AppNavigationRoutesRegistrar.h"
#include "app/interfaces/NavigationError.h"
#include "app/interfaces/UIUtility.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/WindowControllerFactory.h"

#include <typeinfo>

namespace {

using namespace app;
using namespace app::testsupport;

// The four pages as stand-ins, each leavable out.
class PagesAssembly final : public platform::di::Assembly {
public:
    explicit PagesAssembly(std::string leaveOut = {}) : leaveOut_(std::move(leaveOut)) {}
    void assemble(platform::di::Container &container) override {
        add<IErrorPageViewController, StandInErrorPage>(container);
        add<IStartAppUrlViewController, StandInStartPage>(container);
        add<IPreSessionViewController, StandInPortalPage>(container);
        add<IAppLaunchViewController, StandInCatalogPage>(container);
    }

private:
    // The comparison uses the interface's name without its namespace, so a test passes
    // "IAppLaunchViewController". A name that matches none of the four leaves nothing out, and the
    // pages are all registered.
    template <class Interface, class Page> void add(platform::di::Container &container) {
        if (platform::di::unqualifiedTypeName<Interface>() != leaveOut_) {
            container.registerService<Interface>(
                [](platform::di::Resolver &) { return std::make_shared<Page>(std::make_shared<UIUtility>()); });
        }
    }
    std::string leaveOut_;
};

// Records the routes; refuses the one it is told to.
class RecordingRegistrar final : public INavigationRegistrar {
public:
    std::string refuse;
    // A vector rather than a map, so the order of registration and any duplicate route stay
    // visible to the tests.
    std::vector<std::pair<std::string, std::shared_ptr<IViewController>>> routes;
    void Register(const std::string &route, std::shared_ptr<IViewController> page) override {
        // The throw comes before the route is stored, so a refused route never shows up in
        // names().
        if (route == refuse) {
            throw NavigationError::invalidRoute(route);
        }
        routes.emplace_back(route, std::move(page));
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &route : routes) {
            out.push_back(route.first);
        }
        return out;
    }
};

class RoutesTest : public DelegateTest {
protected:
    void SetUp() override {
        DelegateTest::SetUp();
        // The handler captures its own copy of log instead of this, so it does not refer to the
        // fixture object once the test is over.
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
    }
    std::shared_ptr<AppDependencyProvider> pages(std::string leaveOut = {}) {
        auto resolver = std::make_shared<AppDependencyProvider>();
        resolver->registerDependencies({std::make_shared<PagesAssembly>(std::move(leaveOut))});
        return resolver;
    }
};

TEST_F(RoutesTest, TheFourPagesGoUnderTheirRoutesInOrderAndNavigationShowsEach) {
    AppNavigationRoutesRegistrar registrar(pages());
    RecordingRegistrar recorded;
    registrar.registerRoutes(recorded);
    EXPECT_EQ(
        recorded.names(),
        (std::vector<std::string>{"/error-page", "/application-url", "/pre-session", "/app-launcher"}));
    // Listed in the same order as the expected routes, because both loops below pair a route with
    // its page type by index.
    const std::type_info *types[] = {
        &typeid(StandInErrorPage), &typeid(StandInStartPage), &typeid(StandInPortalPage), &typeid(StandInCatalogPage)};
    for (std::size_t i = 0; i < recorded.routes.size(); ++i) {
        SCOPED_TRACE(recorded.routes[i].first);
        EXPECT_EQ(typeid(*recorded.routes[i].second), *types[i]);
    }

    // Into the main window's real route table: the home route and each other one show their page.
    WindowControllerFactory factory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    auto window = factory.createNavigationWindowController();
    auto navigator = window->navigator();
    // The navigator is held here through its navigation side; the cast reaches the registration
    // side of the same object, so the routes land where navigateTo looks them up.
    registrar.registerRoutes(*std::dynamic_pointer_cast<INavigationRegistrar>(navigator));
    navigator->navigateHome();
    EXPECT_EQ(typeid(*navigator->getCurrentViewController()), typeid(StandInStartPage));
    for (std::size_t i = 0; i < recorded.routes.size(); ++i) {
        SCOPED_TRACE(recorded.routes[i].first);
        navigator->navigateTo(recorded.routes[i].first, {});
        EXPECT_EQ(typeid(*navigator->getCurrentViewController()), *types[i]);
    }
}

// The catalog page comes last, so three routes are already recorded when its resolution throws.
// Were all pages resolved before the first registration, the record would be empty.
TEST_F(RoutesTest, AMissingCatalogPageFailsAfterTheFirstThreeRoutes) {
    AppNavigationRoutesRegistrar registrar(pages("IAppLaunchViewController"));
    RecordingRegistrar recorded;
    try {
        registrar.registerRoutes(recorded);
        FAIL() << "the catalog page cannot be resolved";
    } catch (const DependencyInjectionError &error) {
        EXPECT_EQ(error.description(), "Cannot resolve IAppLaunchViewController");
    }
    EXPECT_EQ(recorded.names(), (std::vector<std::string>{"/error-page", "/application-url", "/pre-session"}));
}

// The third route is refused: the two before it stay registered, with no rollback, and
// "/app-launcher" is not recorded after it.
TEST_F(RoutesTest, ARouteNavigationRefusesEndsTheRegistrationAndKeepsTheEarlierOnes) {
    AppNavigationRoutesRegistrar registrar(pages());
    RecordingRegistrar recorded;
    recorded.refuse = "/pre-session";
    EXPECT_THROW(registrar.registerRoutes(recorded), NavigationError);
    EXPECT_EQ(recorded.names(), (std::vector<std::string>{"/error-page", "/application-url"}));
}

} // namespace
