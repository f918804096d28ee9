// The two built-in menu documents: the application's menus, there at all times, and the streaming session's
// items, merged into them while a session streams. Each is written afresh, with the state of the moment, as the
// JSON text of a menu document and decoded.

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/menus/ApplicationMenuManager.h"
#include "app/menus/MenuIds.h"

#include "platform/foundation/JsonUtility.h"
#include "services/IJsonConverterService.h"

#include "platform/ui/Application.h"

#include <string>
#include <string_view>
#include <vector>

namespace app {

namespace {

// One item object. Identifiers and label keys are our own constants: none holds a character JSON escapes.
struct Item {
    // Identifies the item. Separators share one id, so this alone does not tell two of them apart.
    std::string_view id;
    std::string_view name;
    int order = 0;
    // Ready-made JSON members, written as they are after the order. Several are joined with ", "
    // by the caller, with no comma at either end, because json() supplies the leading one.
    std::string extra = {};

    // Leaves out an empty name and an empty extra rather than writing blank values, while id and
    // order are always written. A separator of order 2 thus comes out with just two members, its
    // id and "order": 2.
    [[nodiscard]] std::string json() const {
        std::string out = "{\"id\": \"" + std::string(id) + "\"";
        if (!name.empty()) {
            out += ", \"name\": \"" + std::string(name) + "\"";
        }
        out += ", \"order\": " + std::to_string(order);
        if (!extra.empty()) {
            out += ", " + extra;
        }
        return out + "}";
    }
};

std::string flag(std::string_view key, bool value) {
    return "\"" + std::string(key) + "\": " + (value ? "true" : "false");
}

std::string hidden(bool value) {
    return flag("isHidden", value);
}

std::string enabled(bool value) {
    return flag("isEnabled", value);
}

std::string list(const std::vector<Item> &items) {
    std::string out = "[";
    for (const auto &item : items) {
        // The text starts as a lone "[", so a size above 1 means an item is already there and a
        // comma is due. An empty vector gives "[]".
        out += (out.size() > 1 ? ", " : "") + item.json();
    }
    return out + "]";
}

// Makes an item's submenu, to be passed as its extra. An empty list still writes "items": [], as
// the View menu of the application's document does.
std::string children(const std::vector<Item> &items) {
    return "\"items\": " + list(items);
}

// Carries no name, so json() omits it. The order is the separator's place among its siblings and
// has to fit the numbers around it.
Item separator(int order) {
    return {MenuIds::separator, {}, order};
}

std::string document(const std::vector<Item> &items) {
    return "{\"items\": " + list(items) + "}";
}

// The gaps in the order numbers are places for the session's items. In the first menu this text
// uses 1, 2, 3, 6, 10, 11, 12, 20 and 21, while viewerMenuText uses 4, 5, 7, 8, 9 and 13 to 16. A
// new item in either text needs a number that the other leaves free. The View menu is empty here
// because its items all come from the session. With builder set, the item that opens the
// application manager is hidden.
std::string applicationMenuText(bool builder) {
    return document({
        {MenuIds::app,
         "Halvora Applications",
         1,
         children({
             {MenuIds::appAbout, "AboutQuorvel", 1},
             separator(2),
             {MenuIds::clientOption, "ClientOption", 3},
             separator(6),
             {MenuIds::appHide, "HideQuorvel", 10},
             {MenuIds::appHideOthers, "HideOthers", 11},
             {MenuIds::appShowAll, "ShowAll", 12},
             separator(20),
             {MenuIds::appQuit, "QuitQuorvel", 21},
         })},
        {MenuIds::file,
         "File",
         2,
         children({{MenuIds::fileOpenApplicationManager, "OpenApplicationManager", 1, hidden(builder)}})},
        {MenuIds::view, "View", 3, children({})},
        {MenuIds::catalog, "Applications", 4, hidden(false)},
        {MenuIds::window,
         "Window",
         5,
         children({
             {MenuIds::windowMinimize, "Minimize", 1},
             separator(2),
             {MenuIds::windowBringAllToFront, "BringAllFront", 3},
         })},
        {MenuIds::help,
         "Help",
         6,
         children({
             {MenuIds::troubleshooting, "Troubleshooting", 2},
             {MenuIds::userGuide, "QuorvelUserGuide", 3},
         })},
    });
}

// The state the session's items follow.
struct ViewerMenuState {
    // Greys out the items that carry it. Performance, Disconnect, EndSession, LogOut and Feedback
    // do not, so they stay usable while this is false.
    bool enabled = false;
    // True for an image builder and for an app block builder alike, so it is true whenever
    // imageBuilder is.
    bool builder = false;
    bool imageBuilder = false;
    bool userPool = false;
    bool windowsPlatform = false;
    bool vl2Platform = false;
    bool toolbarShown = false;
    // True also when no resolution has been chosen. The two multi-monitor full screen items are
    // enabled only while this holds.
    bool adaptive = true;
    bool fullScreen = false;
    // True for fewer than two screens, in which case the multi-monitor items are hidden.
    bool singleScreen = true;
};

// Repeats the ids and orders of the application's top-level menus, so each pair describes the same
// menu. The conditions pair up some items: of enter and exit full screen exactly one is visible,
// and LogOut shows only for a user pool, where EndSession is hidden. With two screens, no full
// screen and a fixed resolution, the multi-monitor items are visible but disabled.
std::string viewerMenuText(const ViewerMenuState &s) {
    return document({
        {MenuIds::app,
         "Halvora Applications",
         1,
         children({
             separator(4),
             {MenuIds::appPrefrences, "Settings", 5, enabled(s.enabled)},
             separator(7),
             {MenuIds::performance, "Performance", 8},
             separator(9),
             separator(13),
             {MenuIds::disconnect, "Disconnect", 14},
             {MenuIds::endSession, "EndSession", 15, hidden(s.builder || s.userPool)},
             {MenuIds::logOut, "LogOut", 16, hidden(!s.userPool)},
         })},
        {MenuIds::file,
         "File",
         2,
         children({
             {MenuIds::fileOpenFileBrowser, "OpenFileBrowser", 2, enabled(s.enabled)},
             separator(3),
             {MenuIds::switchUser,
              "SwitchUser",
              4,
              hidden(!s.imageBuilder || s.vl2Platform) + ", " + enabled(s.enabled)},
             {MenuIds::sendCtrlAltDelete,
              "SendCtrlAltDelete",
              5,
              hidden(!(s.builder && s.windowsPlatform)) + ", " + enabled(s.enabled)},
         })},
        {MenuIds::view,
         "View",
         3,
         children({
             {MenuIds::viewToggleToolbar,
              "ShowHideToolbar",
              1,
              enabled(s.enabled) + ", " + flag("isChecked", s.toolbarShown)},
             separator(2),
             {MenuIds::viewDisplayResolution,
              "DisplayResolution",
              3,
              children({{MenuIds::viewDisplayResolutionAutoAdapt, "AdaptAutomatically", 1, enabled(s.enabled)}})},
             separator(4),
             {MenuIds::viewEnterFullscreen, "EnterFullScreen", 5, hidden(s.fullScreen) + ", " + enabled(s.enabled)},
             {MenuIds::viewExitFullscreen, "ExitFullScreen", 6, hidden(!s.fullScreen) + ", " + enabled(s.enabled)},
             {MenuIds::viewEnterFullscreenSelectedMonitors,
              "EnterFullScreenSelectedMonitors",
              7,
              hidden(s.fullScreen || s.singleScreen) + ", " + enabled(s.enabled && s.adaptive)},
             {MenuIds::viewEnterFullscreenAllMonitors,
              "EnterFullScreenAllMonitors",
              8,
              hidden(s.fullScreen || s.singleScreen) + ", " + enabled(s.enabled && s.adaptive)},
         })},
        {MenuIds::window,
         "Window",
         5,
         children(
             {separator(10),
              {MenuIds::switchApp, "SwitchWindows", 11, hidden(s.builder) + ", " + enabled(s.enabled)}})},
        {MenuIds::help, "Help", 6, children({{MenuIds::feedback, "Feedback", 1, hidden(s.builder)}})},
    });
}

} // namespace

// An unknown builder state counts as not a builder. Nothing is caught here, so a failure to decode
// reaches the caller, whereas createViewerMenuData turns one into null.
AppMenu ApplicationMenuManager::createApplicationMenuData() {
    const bool builder =
        currentUserContext->isImageBuilder().value_or(false) || currentUserContext->isAppBlockBuilder().value_or(false);
    return jsonConverterService->deserialize<AppMenu>(applicationMenuText(builder));
}

// Returns null both when the session's menu is not to be rendered and when its text cannot be
// decoded, so a caller has to allow for null. The state is read anew on each call, and a returned
// menu does not follow later changes.
std::shared_ptr<AppMenu> ApplicationMenuManager::createViewerMenuData() {
    logger.debug("ApplicationMenuManager createViewerMenuData()");
    if (!renderViewerMenu) {
        return nullptr;
    }
    ViewerMenuState state;
    state.enabled = viewerMenuEnabled;
    state.imageBuilder = currentUserContext->isImageBuilder().value_or(false);
    // Reuses the flag read just above, so the app block builder is asked about only when this is
    // not an image builder.
    state.builder = state.imageBuilder || currentUserContext->isAppBlockBuilder().value_or(false);
    state.userPool = currentUserContext->isUserpoolSession();
    state.windowsPlatform = currentUserContext->isWindowOsPlatform().value_or(false);
    state.vl2Platform = currentUserContext->isVL2Platform();
    state.toolbarShown = currentUserContext->showStreamingWindowToolbar();
    auto chosen = currentUserContext->selectedDisplayResolution();
    state.adaptive = !chosen || chosen->isAdaptive();
    // Without an orchestrator the session counts as not full screen, so the item to enter it is
    // the one shown.
    state.fullScreen = tarnikViewerOrchestrator && tarnikViewerOrchestrator->isFullscreenMode();
    state.singleScreen = platform::ui::Application::shared().screens().size() < 2;
    try {
        return std::make_shared<AppMenu>(
            platform::foundation::JsonUtility::shared()->deserialize<AppMenu>(viewerMenuText(state)));
    } catch (const platform::foundation::JsonSerializationError &e) {
        logger.error("Deserializing ViewerMenuData failed. Error: " + e.description());
        return nullptr;
    }
}

} // namespace app
