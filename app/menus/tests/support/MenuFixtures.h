/*
 * Supplies what a test of the application menus stands on: fakes that record or answer, helpers
 * that build session and resolution data, and a fixture that sets up process-wide state. The
 * fixture resets logging and the shared application, installs a bundle and an empty main menu, and
 * undoes this in its destructor. A test fills the fakes and the user context, calls makeManager,
 * then reads the menu back through shown or ids and the chosen items through the recording
 * handler. The fakes are shared pointers held by both fixture and manager, so a change made by the
 * test reaches the object the manager holds.
 */
#pragma once

#include "app/interfaces/CurrentUserContext.h"
#include "app/menus/ApplicationMenuManager.h"
#include "app/menus/IMenuActionHandler.h"
#include "app/menus/MenuAction.h"

#include "services/IQuorvelSettingsService.h"
#include "services/JsonConverterService.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "platform/logging/LogManager.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"

#include "support/FakeTarnikViewer.h"
#include "support/NeutralClientManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace app::testsupport {

namespace ui = platform::ui;

// Every chosen item as "<id>#<tag>", and the hand-overs.
class RecordingActionHandler final : public IMenuActionHandler {
public:
    std::vector<std::string> actions;
    int handOvers = 0;
    std::shared_ptr<services::IQuorvelSettingsService> settings;
    void handleAction(const MenuAction &action) override {
        // An action with id "zoom" and tag 3 is kept as "zoom#3"; repeated choices are all kept,
        // in the order they came.
        actions.push_back(action.id + "#" + std::to_string(action.tag));
    }
    // The client manager is dropped at once; only the settings service is kept, and a second
    // hand-over replaces the first one's while the count goes on.
    void setClientManager(
        std::shared_ptr<IQuorvelClientManager>, std::shared_ptr<services::IQuorvelSettingsService> s) override {
        ++handOvers;
        settings = std::move(s);
    }
};

// A viewer offering its list of resolutions.
class ResolutionsViewer final : public viewer::testsupport::FakeTarnikViewer {
public:
    std::vector<std::shared_ptr<const viewer::ViewerDisplayResolution>> resolutions;
    // Returns a copy of the list, so a test that changes resolutions afterwards affects only later
    // calls. The list is empty until a test fills it.
    std::vector<std::shared_ptr<const viewer::ViewerDisplayResolution>> getSupportedDisplayResolutions() override {
        return resolutions;
    }
};

class FakeOrchestrator final : public ::testsupport::NeutralOrchestrator {
public:
    // The member below is initialised before this body runs, although it is declared later. The
    // inherited viewer and resolutionsViewer therefore refer to one object, and resolutions added
    // through the typed pointer are what the inherited one offers.
    FakeOrchestrator() { viewer = resolutionsViewer; }
    std::shared_ptr<ResolutionsViewer> resolutionsViewer = std::make_shared<ResolutionsViewer>();
    // Plain values read afresh at each query; changing one notifies nobody.
    bool fullScreen = false;
    bool multiMonitor = false;
    int level = 0;
    bool isFullscreenMode() override { return fullScreen; }
    bool isMultiMonitorMode() override { return multiMonitor; }
    int getStreamingWindowLevel() override { return level; }
};

// The session facts the menus read.
struct Session {
    // An optional distinguishes "no" from "not told": the default is a definite false, and a test
    // sets std::nullopt to leave the fact out of the request.
    std::optional<bool> imageBuilder = false;
    std::optional<bool> appBlockBuilder = false;
    std::optional<std::string> platform;
    bool userPool = false;
};

// Only the facts in the session and the endpoint vary between tests; the rest of the request is
// constant.
inline void
configure(CurrentUserContext &context, const Session &session, std::string apiEndpoint = "https://portal.example") {
    services::StartStreamingRequestEntity request;
    request.ApiEndpoint = std::move(apiEndpoint);
    request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "token");
    request.Region = "eu-west-1";
    request.UserName = "alice";
    request.IsImageBuilder = session.imageBuilder;
    request.IsAppBlockBuilder = session.appBlockBuilder;
    request.PlatformType = session.platform;
    // Without a user pool the request keeps its default UserPoolInfo, so a test can tell the two
    // kinds of user apart.
    if (session.userPool) {
        request.UserPoolInfo = services::UserPoolInfoEntity("alice", "pool-1", "client-1", "refresh");
    }
    context.configure(request, services::PreSessionData{}, {}, {});
}

// The label drops fractions while the size keeps them: 1920 by 1080 reads "1920 x 1080", and a
// width of 1279.9 would read "1279".
inline std::shared_ptr<const viewer::ViewerDisplayResolution> resolution(std::int64_t tag, double w, double h) {
    return std::make_shared<const viewer::ViewerDisplayResolution>(
        std::to_string(static_cast<int>(w)) + " x " + std::to_string(static_cast<int>(h)),
        tag,
        viewer::ViewerDisplayResolution::Size{w, h});
}

// The application's resources as the main bundle, a temporary home, every log record kept, a fresh headless
// application with an empty main menu, and a manager over fakes.
class MenusTest : public ::testing::Test {
protected:
    MenusTest() {
        platform::logging::LogManager::resetForTesting();
        // The capture copies the shared pointer, so the handler stays alive as long as the logging
        // system holds this function. The label is ignored, which sends every logger to the same
        // record.
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{
                {"CFBundleIdentifier", "com.quorvel.client.tests"}, {"CFBundleVersion", "1.2.3"}},
            QUORVEL_APP_RESOURCES));
        // The application is one object for the whole process, so it is reset first and given its
        // menu afterwards; the other order would expose the new menu to the reset.
        ui::Application::shared().resetForTesting();
        ui::Application::shared().setMainMenu(std::make_shared<ui::Menu>());
    }
    ~MenusTest() override {
        // This body runs before the members are destroyed, so the log, the fakes and the temporary
        // home still exist while the global state lets go of them.
        ui::Application::shared().resetForTesting();
        platform::foundation::Bundle::setMain(nullptr);
        platform::logging::LogManager::resetForTesting();
    }

    // Each call makes a new manager over the same fakes, so two managers in one test record into
    // one handler. The context is not configured here; a test does that with configure.
    std::shared_ptr<ApplicationMenuManager> makeManager() {
        return std::make_shared<ApplicationMenuManager>(
            std::make_shared<services::JsonConverterService>(),
            handler,
            context,
            nullptr,
            orchestrator,
            platform::logging::Logger("menus", log));
    }
    static void twoScreens() {
        // The screens share the edge at x = 1280 without overlapping: A covers 0 to 1280 and B
        // 1280 to 2560.
        ui::Rect left{{0, 0}, {1280, 800}};
        ui::Rect right{{1280, 0}, {1280, 800}};
        ui::Application::shared().setScreens(
            {std::make_shared<ui::Screen>("A", left, left, 1), std::make_shared<ui::Screen>("B", right, right, 1)});
    }
    // The shown item with |id| (searching submenus), or null.
    static std::shared_ptr<ui::MenuItem> shown(std::string_view id) {
        // Needs a main menu in place, which the constructor provides; the result of mainMenu() is
        // dereferenced unchecked.
        return ui::Application::shared().mainMenu()->itemWithIdentifier(id);
    }
    // The identifiers (or "-" for a separator) of a shown menu, in order.
    static std::vector<std::string> ids(const ui::Menu &menu) {
        // Looks at the menu's direct items only. An item "about", a separator and an item "quit"
        // give {"about", "-", "quit"}; a submenu appears as its own item's identifier.
        std::vector<std::string> out;
        for (const auto &item : menu.items) {
            out.push_back(item->isSeparator ? "-" : item->identifier);
        }
        return out;
    }

    ::testsupport::TempHome home;
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<RecordingActionHandler> handler = std::make_shared<RecordingActionHandler>();
    std::shared_ptr<CurrentUserContext> context = std::make_shared<CurrentUserContext>();
    std::shared_ptr<FakeOrchestrator> orchestrator = std::make_shared<FakeOrchestrator>();
};

} // namespace app::testsupport
