/*
 * Runs the catalog page against a simulated portal and checks what the user would see. A test
 * usually posts a catalog through control, calls arrive, and then reads the page's outlets, the
 * recorded requests and menus, and a journal of session calls. Icons and dynamic updates reach the
 * page through the main loop, so tests wait with runMainUntil for a result, or use settle before
 * checking that nothing more happened.
 */
#include "support/CatalogFixture.h"

#include "app/catalog/AppItemView.h"
#include "app/catalog/CatalogApplicaionsDataSource.h"
#include "app/catalog/CatalogItemView.h"
#include "app/catalog/CatalogsDataSource.h"

#include "platform/datachannel/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

namespace {

using namespace catalogtest;
namespace ui = platform::ui;

// The page shows the first catalog on arrival, so tile 0 is Calc and tile 1 is Word; Paint appears
// after a click on the second catalog.
constexpr const char *kTwoCatalogs = R"({"catalogs": [{"apps": ["Calc", "Word"]}, {"apps": ["Paint"]}]})";

// Helpers shared by the tests. They read the page's outlets anew on each call, so they also hold
// after a test has replaced the page or its list.
class CatalogPage : public CatalogPageTest {
protected:
    // The tiles' names in the order shown.
    std::vector<std::string> tileNames() {
        std::vector<std::string> names;
        auto view = page->outlets().applicationsView;
        for (int i = 0; i < view->numberOfItems(); ++i) {
            auto tile = std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(i));
            // An item that is not an application tile, such as the plain one a data source returns
            // for a bad index, shows as a question mark, so the comparison fails with its position
            // visible.
            names.push_back(tile ? tile->outlets().lblAppDisplayName->stringValue() : "?");
        }
        return names;
    }
    std::shared_ptr<app::AppItemView> tile(int index) {
        return std::dynamic_pointer_cast<app::AppItemView>(page->outlets().applicationsView->itemAt(index));
    }
    bool allIconsShown() {
        auto view = page->outlets().applicationsView;
        for (int i = 0; i < view->numberOfItems(); ++i) {
            if (!tile(i) || !tile(i)->outlets().imgViewApp->image()) {
                return false;
            }
        }
        return view->numberOfItems() > 0;
    }
    [[nodiscard]] std::vector<std::string> errorTitles() const {
        std::vector<std::string> titles;
        for (const auto &e : window->recorder()->errors) {
            titles.push_back(e.errorTitle);
        }
        return titles;
    }
};

// What the page does on arrival, decided by the start URL's application, an existing session, a dynamic catalog,
// the applications there are, the reconnect flag and each request that fails.
TEST_F(CatalogPage, ArrivalLaunchesShowsTheTilesOrGoesToTheErrorPage) {
    struct Case {
        const char *name;
        std::optional<std::string> appId;
        bool reconnect;
        const char *catalog; // the /_sim/catalog body, or null for the portal's plain catalog
        std::vector<std::pair<std::string, std::string>> scripts; // GET route -> answers
        int launches;                                             // "GET /api/fleet/..." requests
        int streamed;                                             // hand-offs to streaming
        std::string error;                                        // the error page's title, or empty
        int stops;                                                // viewer stops
        bool inProgress;                                          // the launch flag afterwards
    };
    const std::string failed = R"([{"status": 500, "json": {"message": "down"}}])";
    // Rows with one launch and one stream open a session without a click; the row where the launch
    // fails has one launch and no stream. Empty catalogs are an error unless one is marked
    // dynamic, and with reconnect the error also stops the viewer once.
    const std::vector<Case> cases = {
        {"tiles only", std::nullopt, false, kTwoCatalogs, {}, 0, 0, "", 0, false},
        {"the start URL's application", "app-Word", false, kTwoCatalogs, {}, 1, 1, "", 0, true},
        {"an existing session",
         std::nullopt,
         false,
         kTwoCatalogs,
         {{"/api/session", R"([{"json": {"sessions": [{"instanceStatus": "ACTIVE"}]}}])"}},
         1,
         1,
         "",
         0,
         true},
        {"dynamic applications",
         std::nullopt,
         false,
         R"({"catalogs": [{"apps": [], "dynamic": true}]})",
         {},
         1,
         1,
         "",
         0,
         true},
        {"no applications",
         std::nullopt,
         false,
         R"({"catalogs": [{"apps": []}, {"apps": []}]})",
         {},
         0,
         0,
         "No application available",
         0,
         false},
        {"no applications on reconnect",
         std::nullopt,
         true,
         R"({"catalogs": [{"apps": []}]})",
         {},
         0,
         0,
         "No application available",
         1,
         false},
        {"the catalog fails", std::nullopt, false, nullptr, {{"/api/catalog", failed}}, 0, 0, "error", 0, false},
        {"the catalog fails on reconnect",
         std::nullopt,
         true,
         nullptr,
         {{"/api/catalog", failed}},
         0,
         0,
         "error",
         1,
         false},
        {"the stack fails", std::nullopt, false, kTwoCatalogs, {{"/api/stack", failed}}, 0, 0, "error", 0, false},
        {"the sessions fail", std::nullopt, false, kTwoCatalogs, {{"/api/session", failed}}, 0, 0, "error", 0, false},
        {"the launch fails",
         "app-Word",
         false,
         kTwoCatalogs,
         {{"/api/fleet/sim-fleet/session", failed}},
         1,
         0,
         "error",
         0,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        journal->entries.clear();
        window->recorder()->errors.clear();
        // A fresh context matters: rows that stream leave the launch flag set, and a launch under
        // way refuses the next one.
        context = std::make_shared<app::CurrentUserContext>();
        page.reset();
        signIn(c.appId);
        if (c.catalog) {
            (void)control("POST", "catalog", c.catalog);
        }
        // The answers must be in place before arrive, which sends the requests they are for.
        for (const auto &[route, answers] : c.scripts) {
            Simulator::shared().script("GET", route, answers, true);
        }
        arrive(c.reconnect);
        settle();
        int launches = 0;
        for (const auto &path : requestPaths()) {
            launches += path.starts_with("GET /api/fleet/") ? 1 : 0;
        }
        EXPECT_EQ(launches, c.launches);
        EXPECT_EQ(journal->count("startStreaming"), c.streamed);
        EXPECT_EQ(journal->count("stopViewer"), c.stops);
        EXPECT_EQ(context->isAppLaunchStreamingInProgress(), c.inProgress);
        auto titles = errorTitles();
        if (c.error.empty()) {
            // The message after the arrows is evaluated only on failure, when titles has a first
            // element; on success the empty vector is not touched.
            EXPECT_TRUE(titles.empty()) << titles.front();
        } else {
            // Ends the test if the count is wrong, as front needs an element. The title need only
            // contain the expected text.
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_NE(titles.front().find(c.error), std::string::npos) << titles.front();
        }
        if (c.streamed > 0 && c.appId) {
            // An application named by the start URL is streamed under its id, app-Word here; a
            // click on a tile streams under the name.
            EXPECT_EQ(journal->count("startStreaming " + *c.appId), 1);
        }
    }
}

// Posts the names unsorted, as b, C, a, and checks the list and the tiles separately, so a list
// sorted without a reload would show up. The click on the second catalog's tile then replaces the
// tiles, while the journal still has a single stack entry.
TEST_F(CatalogPage, ShowsTheFirstCatalogSortedAndAnotherOnItsTileClick) {
    (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["b", "C", "a"]}, {"apps": ["Paint"]}]})");
    arrive();
    // The plain order by name: capitals first.
    EXPECT_EQ(shownApplications(), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_FALSE(page->outlets().catalogsBox->isHidden());
    auto catalogs = page->outlets().catalogsView;
    ASSERT_EQ(catalogs->numberOfItems(), 2);
    auto second = std::dynamic_pointer_cast<app::CatalogItemView>(catalogs->itemAt(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outlets().txtCatalogName->stringValue(), "Catalog 2");
    // A default event counts as a single click, which is what mouseDown reacts to.
    second->mouseDown(ui::MouseEvent{});
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"Paint"}));
    EXPECT_EQ(journal->count("stack sim-stack"), 1);
}

// One catalog hides the catalog row and gives its room to the applications; two show it again. No box grows
// however often the page is visited.
TEST_F(CatalogPage, TheBoxesKeepTheirRoomAcrossVisits) {
    auto frameAfter = [&](const std::string &catalog, const std::string &theme) {
        // Cuts the closing brace off the catalog and puts the theme in as one more member:
        // {"catalogs": []} becomes {"catalogs": [], "theme": T}.
        std::string body = catalog.substr(0, catalog.size() - 1) + ", \"theme\": " + theme + "}";
        (void)control("POST", "catalog", body);
        arrive();
        return std::make_pair(page->outlets().applicationsBox->frame(), page->outlets().catalogsBox->isHidden());
    };
    const std::string links = R"({"themeName": "T", "organizationLogoURL": "https://localhost/none.png",
        "footerLinks": [{"displayName": "A", "footerLinkURL": "https://a.example/"}]})";
    const std::string noLinks = R"({"themeName": "T", "organizationLogoURL": "https://localhost/none.png",
        "footerLinks": []})";
    const std::string one = R"({"catalogs": [{"apps": ["a"]}]})";
    // The fourth visit repeats the first after the catalog row and the footer have given up their
    // room, so both must get it back.
    auto [twoFrame, twoHidden] = frameAfter(kTwoCatalogs, links);
    auto [oneFrame, oneHidden] = frameAfter(one, links);
    auto [bareFrame, bareHidden] = frameAfter(one, noLinks);
    auto [againFrame, againHidden] = frameAfter(kTwoCatalogs, links);
    EXPECT_FALSE(twoHidden);
    EXPECT_TRUE(oneHidden);
    EXPECT_FALSE(againHidden);
    EXPECT_EQ(twoFrame, (ui::Rect{{20, 64}, {760, 306}}));
    // With one catalog, the 140 of the catalog row go to the applications: 306 + 140 = 446, still
    // from y 64. Without links the footer's 30 follow: the box starts at 64 - 30 = 34 and is 446 +
    // 30 = 476 high. In both cases its upper edge is at 510.
    EXPECT_EQ(oneFrame, (ui::Rect{{20, 64}, {760, 446}}));
    EXPECT_EQ(bareFrame, (ui::Rect{{20, 34}, {760, 476}}));
    EXPECT_EQ(againFrame, twoFrame);
    // A box that grew from its current frame instead of its starting one would gain height on each
    // of these repeats.
    for (int i = 0; i < 3; ++i) {
        (void)frameAfter(one, noLinks);
    }
    EXPECT_EQ(page->outlets().applicationsBox->frame(), bareFrame);
}

// The theme's footer: up to three links with their delimiters, each opening its address; every visit starts from
// none, so a link of an earlier theme neither shows nor opens. An invalid theme gives the default one.
TEST_F(CatalogPage, TheFooterShowsTheThemesLinksAndOpensThem) {
    auto link = [](int n) {
        return R"({"displayName": "L)" + std::to_string(n) + R"(", "footerLinkURL": "https://l)" + std::to_string(n) +
               R"(.example/"})";
    };
    struct Case {
        const char *name;
        std::string theme;
        std::vector<std::string> shown; // visible titles of link 1, 2, 3 in order
        int delimiters;
    };
    // The rows build on each other. After four links, of which three show, the row with one again
    // must hide L2 and L3. The nameless theme carries a good link, L1, and its absence shows that
    // the whole theme is replaced, not just the missing name. From one link on, there is one
    // delimiter fewer than links shown.
    std::vector<Case> cases = {
        {"no links", R"({"themeName": "T", "organizationLogoURL": "https://x/l.png", "footerLinks": []})", {}, 0},
        {"one",
         R"({"themeName": "T", "organizationLogoURL": "https://x/l.png", "footerLinks": [)" + link(1) + "]}",
         {"L1"},
         0},
        {"two",
         R"({"themeName": "T", "organizationLogoURL": "https://x/l.png", "footerLinks": [)" + link(1) + "," + link(2) +
             "]}",
         {"L1", "L2"},
         1},
        {"four",
         R"({"themeName": "T", "organizationLogoURL": "https://x/l.png", "footerLinks": [)" + link(1) + "," + link(2) +
             "," + link(3) + "," + link(4) + "]}",
         {"L1", "L2", "L3"},
         2},
        {"one again",
         R"({"themeName": "T", "organizationLogoURL": "https://x/l.png", "footerLinks": [)" + link(1) + "]}",
         {"L1"},
         0},
        {"invalid theme (no name)",
         R"({"organizationLogoURL": "https://x/l.png", "footerLinks": [)" + link(1) + "]}",
         {"Tazu Service Terms", "Learn More"},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)control(
            "POST", "catalog", R"({"catalogs": [{"apps": ["a"]}, {"apps": ["b"]}], "theme": )" + c.theme + "}");
        arrive();
        const auto &o = page->outlets();
        std::vector<std::string> shown;
        std::vector<std::shared_ptr<ui::Button>> buttons = {o.footerLink1, o.footerLink2, o.footerLink3};
        for (const auto &b : buttons) {
            if (!b->isHidden()) {
                shown.push_back(b->title());
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(
            (o.footerLinkLeftDelimeter->isHidden() ? 0 : 1) + (o.footerLinkRightDelimeter->isHidden() ? 0 : 1),
            c.delimiters);
        // Each visible link in these rows has an address, so both counts agree; an address left
        // over from an earlier row would make them differ.
        EXPECT_EQ(page->footerLinkUrls().size(), c.shown.size());
        browser.opened->clear();
        // Hidden buttons are pressed as well: in the row with one link, three presses must open
        // one address.
        for (const auto &b : buttons) {
            page->openFooterLink(*b);
        }
        EXPECT_EQ(browser.opened->size(), c.shown.size());
    }
}

// The first link's text is no address, so the link shows without an entry in footerLinkUrls, where
// keys count from 0, and pressing it does nothing. The second has a plain http address, which is
// passed to the browser and, once that refuses, logged as a warning.
TEST_F(CatalogPage, AFooterLinkWithoutAnAddressShowsButOpensNothing) {
    (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["a"]}], "theme": {"themeName": "T",
        "organizationLogoURL": "https://x/l.png", "footerLinks": [{"displayName": "Plain", "footerLinkURL": "not a url"},
        {"displayName": "Web", "footerLinkURL": "http://insecure.example/"}]}})");
    arrive();
    const auto &o = page->outlets();
    EXPECT_FALSE(o.footerLink1->isHidden());
    page->openFooterLink(*o.footerLink1);
    page->openFooterLink(*o.footerLink2);
    // The desktop opens https only: the plain-http link is refused there and logged.
    *browser.accept = false;
    page->openFooterLink(*o.footerLink2);
    EXPECT_EQ(page->footerLinkUrls().count(0), 0u);
    EXPECT_TRUE(log->contains(platform::logging::Level::warning, "Could not launch url: http://insecure.example/"));
}

// Icons and the logo come over https only: the application whose icon is served over plain http keeps the
// placeholder, and the plain listener is never asked.
TEST_F(CatalogPage, IconsAndTheLogoComeOverHttpsOnly) {
    // The logo's address points at the same simulator, so its request is counted with the icons
    // below.
    auto base = Simulator::shared().portalUrl();
    (void)control(
        "POST",
        "catalog",
        R"({"catalogs": [{"apps": ["Calc", "Word", "Paint"]}], "httpIcon": "Word", "theme": {"themeName": "T",
            "organizationLogoURL": ")" +
            base + R"(icons/Calc.png", "footerLinks": []}})");
    arrive();
    // Sorted, the tiles are Calc, Paint and Word. The wait covers the first two; Word's icon is
    // the refused one, and waiting for it would run into the time limit.
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] { return tile(0)->outlets().imgViewApp->image() && tile(1)->outlets().imgViewApp->image(); },
        std::chrono::seconds(20)));
    settle();
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"Calc", "Paint", "Word"}));
    EXPECT_EQ(tile(0)->outlets().imgViewApp->image()->width(), 256);
    EXPECT_FALSE(tile(2)->outlets().imgViewApp->image());
    ASSERT_TRUE(platform::async::runMainUntil([&] { return page->outlets().imageLogo->image() != nullptr; }));
    int icons = 0;
    for (const auto &path : requestPaths()) {
        icons += path.starts_with("GET /icons/") ? 1 : 0;
    }
    EXPECT_EQ(icons, 3); // two tiles and the logo
    EXPECT_EQ(*control("GET", "catalog").find("plainRequests")->ifInteger(), 0);
    // The menu lists the applications with their icons as they arrive.
    ASSERT_FALSE(window->menus()->menus.empty());
    EXPECT_EQ(window->menus()->menus.back(), (std::vector<std::string>{"Calc", "Paint", "Word"}));
}

// The Applications menu lists every application shown, also when no icon arrives (missing on the server, or refused
// over plain http), and the applications of a catalog chosen later in their place.
TEST_F(CatalogPage, TheMenuListsEveryApplicationShownWhateverItsIcon) {
    (void)control(
        "POST",
        "catalog",
        R"({"catalogs": [{"apps": ["Word", "Calc", "Note"]}, {"apps": ["Paint"]}], "httpIcon": "Note",
            "missingIcons": ["Word", "Calc", "Paint"]})");
    arrive();
    auto iconRequests = [&] {
        auto paths = requestPaths();
        return std::count_if(
            paths.begin(), paths.end(), [](const std::string &path) { return path.starts_with("GET /icons/"); });
    };
    // Two requests, for Word and Calc, whose icons are missing on the server; Note has a plain
    // http address, for which no download starts.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return iconRequests() == 2; }, std::chrono::seconds(20)));
    settle();
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"Calc", "Note", "Word"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(tile(i)->outlets().imgViewApp->image()) << i;
    }
    ASSERT_FALSE(window->menus()->menus.empty());
    EXPECT_EQ(window->menus()->menus.back(), (std::vector<std::string>{"Calc", "Note", "Word"}));

    std::dynamic_pointer_cast<app::CatalogItemView>(page->outlets().catalogsView->itemAt(1))
        ->mouseDown(ui::MouseEvent{});
    // Checked without running the main loop, so the menu has to change within the click itself,
    // not when an icon arrives.
    EXPECT_EQ(window->menus()->menus.back(), (std::vector<std::string>{"Paint"}));
}

// A tile reused for another entry before its icon came shows the icon of the entry it now shows, never the late one.
TEST_F(CatalogPage, ALateIconLandsOnlyOnATileStillShowingItsEntry) {
    (void)control(
        "POST", "catalog", R"({"catalogs": [{"apps": ["Slow"]}, {"apps": ["Fast"]}], "iconDelayMs": {"Slow": 400}})");
    arrive();
    auto first = tile(0);
    ASSERT_TRUE(first);
    // The second catalog takes the tile over while the first icon is on its way.
    auto second = std::dynamic_pointer_cast<app::CatalogItemView>(page->outlets().catalogsView->itemAt(1));
    second->mouseDown(ui::MouseEvent{});
    // The test depends on reuse: with a new tile, the late icon could not land in the wrong place.
    ASSERT_EQ(tile(0), first); // reused
    // Fast has no delay while Slow is held back 400 ms, so the first icon to arrive is Fast's.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return tile(0)->outlets().imgViewApp->image() != nullptr; }));
    EXPECT_EQ(tile(0)->representedAppId(), "app-Fast");
    auto fastIcon = tile(0)->outlets().imgViewApp->image();
    auto slowServed = [] {
        for (const auto &r : Simulator::shared().requests()) {
            if (*r.find("path")->ifString() == "/icons/Slow.png") {
                return true;
            }
        }
        return false;
    };
    // Without a request for Slow there would be no late icon, and the checks below would pass for
    // nothing.
    ASSERT_TRUE(slowServed());
    // The slow icon's answer comes and goes; the tile keeps the icon of its entry.
    (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(700));
    // The 700 ms waited exceed the 400 ms delay. Pointers are compared, so even an equal picture
    // loaded again would fail.
    EXPECT_EQ(tile(0)->outlets().imgViewApp->image(), fastIcon);
    // The list is guarded as well: entry 0 is now Fast, and its stored icon must be Fast's.
    EXPECT_TRUE(page->applicationsDataSource()->catalogApplications().front().iconImage() == fastIcon);
}

// No download starts for this entry, so the source falls back to the bundled picture while making
// the tile. That is why the picture is checked at once, without a wait, both on the tile and in
// the list.
TEST_F(CatalogPage, TheDesktopEntryShowsTheBundledPicture) {
    (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["a"]}]})");
    arrive();
    std::vector<services::CatalogApplicationEntity> withDesktop = {
        services::CatalogApplicationEntity("qv2_desktopview", "Desktop", "", "qv2_desktopview", "", "", false)};
    page->applicationsDataSource()->updateApplications(withDesktop);
    ASSERT_TRUE(tile(0)->outlets().imgViewApp->image());
    EXPECT_EQ(tile(0)->outlets().lblAppDisplayName->stringValue(), "Desktop");
    EXPECT_TRUE(page->applicationsDataSource()->catalogApplications().front().iconImage());
}

// Dynamic applications follow the static ones, sorted, and replace the earlier dynamic ones; the loading row shows
// for 30 s on the page's clock.
TEST_F(CatalogPage, DynamicApplicationsMergeAfterTheStaticOnes) {
    (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["b", "a"]}, {"apps": ["z"]}]})");
    arrive();
    auto app = [](std::string id, std::string name) {
        platform::datachannel::Application a;
        a.appId = std::move(id);
        a.displayName = std::move(name);
        return a;
    };
    // Added with Zeta first to show the sorting: Alpha, with id d1, comes before it. The wait is
    // needed because the observer posts the update to the main thread.
    context->addDynamicApplications({app("d2", "Zeta"), app("d1", "Alpha")});
    ASSERT_TRUE(platform::async::runMainUntil([&] { return shownApplications().size() == 4; }));
    auto shown = [&] {
        std::vector<std::string> ids;
        for (const auto &a : page->applicationsDataSource()->catalogApplications()) {
            // The asterisk marks a dynamic entry, so one comparison covers order and kind.
            ids.push_back(a.appId() + (a.isDynamic() ? "*" : ""));
        }
        return ids;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"app-a", "app-b", "d1*", "d2*"}));
    // Removing d2 leaves two static entries and one dynamic; clearing leaves the two static ones.
    context->removeDynamicApps({"d2"});
    ASSERT_TRUE(platform::async::runMainUntil([&] { return shownApplications().size() == 3; }));
    EXPECT_EQ(shown(), (std::vector<std::string>{"app-a", "app-b", "d1*"}));
    context->clearDynamicApps();
    ASSERT_TRUE(platform::async::runMainUntil([&] { return shownApplications().size() == 2; }));

    page->displayDynamicAppsLoadingAnimation();
    EXPECT_FALSE(page->outlets().dynamicAppProgressBar->isHidden());
    // The test moves the clock itself: at 29 s the row still shows, and one more second reaches
    // the 30 s at which both parts hide.
    clock.advance(std::chrono::seconds(29));
    settle();
    EXPECT_FALSE(page->outlets().dynamicAppLoadingText->isHidden());
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(page->outlets().dynamicAppLoadingText->isHidden());
    EXPECT_TRUE(page->outlets().dynamicAppProgressBar->isHidden());
}

// A single click on a tile launches its application; a double click's second press does not; a hovered tile
// carries the shadow until the pointer leaves.
TEST_F(CatalogPage, TilesLaunchOnASingleClickAndShadowOnHover) {
    (void)control("POST", "catalog", kTwoCatalogs);
    arrive();
    auto t = tile(1); // "Word"
    ui::MouseEvent entered;
    entered.type = ui::MouseEvent::Type::mouseEntered;
    t->mouseEntered(entered);
    EXPECT_TRUE(t->outlets().containerBox->shadow());
    ui::MouseEvent exited;
    exited.type = ui::MouseEvent::Type::mouseExited;
    t->mouseExited(exited);
    EXPECT_FALSE(t->outlets().containerBox->shadow());
    // Sent alone, without a first press, so that a launch could come from this press only.
    ui::MouseEvent second;
    second.clickCount = 2;
    t->mouseDown(second);
    // Lets a launch started by mistake reach the journal before the count is taken.
    settle();
    EXPECT_EQ(journal->count("startStreaming"), 0);
    t->mouseDown(ui::MouseEvent{});
    ASSERT_TRUE(platform::async::runMainUntil([&] { return journal->count("startStreaming") == 1; }));
    // Launched by its name, not its id.
    EXPECT_EQ(journal->count("startStreaming Word"), 1);
    // The launch is under way: another click is refused.
    tile(0)->mouseDown(ui::MouseEvent{});
    settle();
    EXPECT_EQ(journal->count("startStreaming"), 1);
    EXPECT_TRUE(log->contains(
        platform::logging::Level::warning, "Application Launch is In Progress. Failed to launch application: Calc."));
}

// In a running session a tile asks the session to launch the application instead of opening another.
TEST_F(CatalogPage, InASessionATileLaunchesInsideIt) {
    (void)control("POST", "catalog", kTwoCatalogs);
    arrive();
    // The session is opened in the context after arrival, so arrival itself launches nothing and
    // the click alone decides the outcome.
    services::UserSessionModel running;
    running.instanceStatus = "ACTIVE";
    context->openSession("wss://g", false, false, false, "", std::nullopt, {}, "", false, running, {}, {});
    tile(0)->mouseDown(ui::MouseEvent{});
    ASSERT_TRUE(platform::async::runMainUntil([&] { return journal->count("launchApp") == 1; }));
    EXPECT_EQ(journal->count("launchApp Calc"), 1);
    // A request to the fleet would mean that a second session was being opened.
    for (const auto &path : requestPaths()) {
        EXPECT_FALSE(path.starts_with("GET /api/fleet/")) << path;
    }
}

// Leaving must hand the menu an empty list, and later dynamic applications must not reach the
// page. A default application is enough for that: were the observer still attached, the two
// entries Calc and Word would become three once settle has run the posted work.
TEST_F(CatalogPage, LeavingClearsTheCatalogMenuAndTheObserver) {
    (void)control("POST", "catalog", kTwoCatalogs);
    arrive();
    page->onNavigatedFrom();
    ASSERT_FALSE(window->menus()->menus.empty());
    EXPECT_TRUE(window->menus()->menus.back().empty());
    context->addDynamicApplications({platform::datachannel::Application{}});
    settle();
    EXPECT_EQ(shownApplications().size(), 2u);
}

} // namespace
