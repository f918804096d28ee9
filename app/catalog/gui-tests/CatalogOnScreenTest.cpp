#include "support/CatalogFixture.h"

#include "app/catalog/AppItemView.h"
#include "app/session/SwitchUserWindowController.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;
using namespace catalogtest;
namespace ui = platform::ui;

// The start-URL page's place; the main window opens on it.
class HomePage final : public app::BaseViewController {
public:
    HomePage() : BaseViewController(nullptr, nullptr, nullptr, "StartAppUrlView") {}
};

class Routes final : public app::IAppNavigationRoutesRegistrar {
public:
    std::shared_ptr<app::IViewController> catalog;
    std::shared_ptr<app::IViewController> error;
    std::shared_ptr<app::IViewController> home = std::make_shared<HomePage>();
    void registerRoutes(app::INavigationRegistrar &by) override {
        by.Register("/error-page", error);
        by.Register("/application-url", home);
        by.Register("/app-launcher", catalog);
    }
};

class CatalogOnScreen : public CatalogPageTest {
protected:
    void SetUp() override {
        CatalogPageTest::SetUp();
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    }
    static void snapshot(ui::Window &window, const std::string &name) {
        auto path = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        std::filesystem::remove(path);
        EXPECT_TRUE(
            platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s));
        (void)platform::async::runMainUntil([] { return false; }, 500ms);
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s))
            << name;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }

    // The catalog page in the main window, opened by its route once its loading is done; its window.
    std::shared_ptr<ui::Window> showCatalogPage() {
        auto routes = std::make_shared<Routes>();
        routes->error = std::make_shared<app::ErrorPageViewController>(nullptr, browser.uiUtility(), client, nullptr);
        page = std::make_shared<app::AppLaunchViewController>(
            context, browser.uiUtility(), client, catalogService, sessionService, certificate, session, clock);
        routes->catalog = page;
        auto factory = std::make_shared<app::WindowControllerFactory>(
            menus,
            nullptr,
            std::make_shared<testsupport::FakeSettingsService>(),
            nullptr,
            nullptr,
            nullptr,
            browser.uiUtility(),
            nullptr);
        windows =
            std::make_shared<app::QuorvelClientWindowManager>(nullptr, routes, factory, nullptr, browser.uiUtility());
        windows->configure(client);
        windows->showMainWindow();
        windows->navigateTo("/app-launcher", {});
        EXPECT_TRUE(platform::async::runMainUntil([&] { return page->isLoadSequenceDone(); }, 20s));
        return std::dynamic_pointer_cast<ui::WindowController>(windows->mainWindowController())->window();
    }

    std::shared_ptr<RecordingMenuManager> menus = std::make_shared<RecordingMenuManager>();
    std::shared_ptr<app::QuorvelClientWindowManager> windows;
};

// The catalog page in the main window, opened by its route: two catalogs, icons from the simulator, one tile hovered.
TEST_F(CatalogOnScreen, TheCatalogPageShowsTwoCatalogsWithIcons) {
    (void)control(
        "POST",
        "catalog",
        R"({"catalogs": [{"apps": ["Calculator", "Notepad", "Paint", "Terminal"]},
        {"apps": ["Browser"]}], "theme": {"themeName": "Simulator", "organizationLogoURL": ")" +
            Simulator::shared().portalUrl() + R"(icons/Paint.png", "footerLinks": [
        {"displayName": "Terms", "footerLinkURL": "https://terms.example/"},
        {"displayName": "Help", "footerLinkURL": "https://help.example/"}]}})");
    auto main = showCatalogPage();
    ASSERT_TRUE(page->isLoadSequenceDone());
    auto view = page->outlets().applicationsView;
    ASSERT_EQ(view->numberOfItems(), 4);
    auto tile = [&](int i) { return std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(i)); };
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            for (int i = 0; i < 4; ++i) {
                if (!tile(i)->outlets().imgViewApp->image()) {
                    return false;
                }
            }
            return page->outlets().imageLogo->image() != nullptr;
        },
        20s));
    ui::MouseEvent entered;
    entered.type = ui::MouseEvent::Type::mouseEntered;
    tile(1)->mouseEntered(entered);
    EXPECT_TRUE(tile(1)->outlets().containerBox->shadow());
    EXPECT_FALSE(page->outlets().catalogsBox->isHidden());
    ASSERT_FALSE(menus->menus.empty());
    EXPECT_EQ(menus->menus.back().size(), 4u);
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*main), nullptr);
    snapshot(*main, "catalog-page.png");
}

// The simulator's catalog before any is set, as a first user of scripts/run.sh meets it: its tile shows the icon
// the catalog names, decoded from the simulator's answer.
TEST_F(CatalogOnScreen, TheSimulatorsDefaultCatalogShowsItsTileWithItsIcon) {
    auto main = showCatalogPage();
    ASSERT_TRUE(page->isLoadSequenceDone());
    auto view = page->outlets().applicationsView;
    ASSERT_EQ(view->numberOfItems(), 1);
    auto tile = std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->outlets().lblAppDisplayName->stringValue(), "Notepad");
    ASSERT_TRUE(platform::async::runMainUntil([&] { return tile->outlets().imgViewApp->image() != nullptr; }, 20s))
        << "the tile's icon never came";
    EXPECT_EQ(tile->outlets().imgViewApp->image()->width(), 256) << "the simulator's icon, not a stand-in";
    snapshot(*main, "catalog-default.png");
}

TEST_F(CatalogOnScreen, TheSwitchUserWindow) {
    testsupport::TempFolder folder;
    auto settings = std::make_shared<platform::foundation::UserDefaults>(folder.path() / "settings.plist");
    auto window = std::make_shared<app::SwitchUserWindowController>(platform::logging::Logger("gui"), settings);
    window->configure(client, {"ImageBuilderAdmin", "ImageBuilderTest"});
    window->show();
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*window->window()), nullptr);
    EXPECT_FALSE(window->outlets().defaultUserButton->isEnabled());
    snapshot(*window->window(), "switch-user-window.png");
    window->closeWindow();
}

} // namespace
