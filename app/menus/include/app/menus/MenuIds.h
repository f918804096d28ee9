#pragma once

#include <array>
#include <string_view>

namespace app {

// The identifiers of the menu items: the "id" of the menu documents and the identifier of the items shown. Items
// made at run time are "catalog_" followed by an application id, and "display-resolution-custom-" followed by a
// resolution's tag. Never instantiated.
class MenuIds {
public:
    MenuIds() = delete;

    static constexpr std::string_view separator = "separator";
    static constexpr std::string_view app = "app";
    static constexpr std::string_view appAbout = "app-about";
    static constexpr std::string_view appPrefrences = "app-preferences";
    static constexpr std::string_view appHide = "app-hide";
    static constexpr std::string_view appHideOthers = "app-hide-others";
    static constexpr std::string_view appShowAll = "app-show-all";
    static constexpr std::string_view disconnect = "disconnect";
    static constexpr std::string_view endSession = "end-session";
    static constexpr std::string_view logOut = "log-out";
    static constexpr std::string_view appQuit = "app-quit";
    static constexpr std::string_view switchUser = "switch-user";
    static constexpr std::string_view sendCtrlAltDelete = "send-ctrl-alt-delete";
    static constexpr std::string_view clientOption = "client-option";
    static constexpr std::string_view performance = "performance";
    static constexpr std::string_view file = "file";
    static constexpr std::string_view fileOpenApplicationManager = "open-application-manager";
    static constexpr std::string_view fileOpenFileBrowser = "open-file-browser";
    static constexpr std::string_view view = "view";
    static constexpr std::string_view viewToggleToolbar = "toggle-toolbar";
    static constexpr std::string_view viewDisplayResolution = "display-resolution";
    static constexpr std::string_view viewDisplayResolutionAutoAdapt = "display-resolution-auto-adapt";
    static constexpr std::string_view viewDisplayResolutionCustom = "display-resolution-custom";
    static constexpr std::string_view viewReloadThisWindow = "reload-this-window";
    static constexpr std::string_view viewForceReload = "force-reload";
    static constexpr std::string_view viewEnterFullscreen = "enter-fullscreen";
    static constexpr std::string_view viewEnterFullscreenSelectedMonitors = "enter-fullscreen-selected-monitors";
    static constexpr std::string_view viewEnterFullscreenAllMonitors = "enter-fullscreen-all-monitors";
    static constexpr std::string_view viewExitFullscreen = "exit-fullscreen";
    static constexpr std::string_view catalog = "catalog";
    static constexpr std::string_view catalogSwitch = "switch-catalog";
    static constexpr std::string_view window = "window";
    static constexpr std::string_view windowMinimize = "window-minimize";
    static constexpr std::string_view windowBringAllToFront = "window-bring-all-to-front";
    static constexpr std::string_view switchApp = "switch-app";
    static constexpr std::string_view help = "help";
    static constexpr std::string_view feedback = "feedback";
    static constexpr std::string_view troubleshooting = "troubleshooting";
    static constexpr std::string_view userGuide = "help-app";

    // The items whose commands are the application's and the windows' standard ones, not ours.
    static constexpr std::array<std::string_view, 6> appleMenuIds = {
        appHide, appHideOthers, appShowAll, appQuit, windowMinimize, windowBringAllToFront};

    // One of appleMenuIds, compared exactly.
    [[nodiscard]] static constexpr bool isAppleMenu(std::string_view id) {
        for (std::string_view standard : appleMenuIds) {
            if (standard == id) {
                return true;
            }
        }
        return false;
    }
    // Neither a separator nor a standard item: the application's own action handler serves it.
    [[nodiscard]] static constexpr bool isAppMenu(std::string_view id) { return id != separator && !isAppleMenu(id); }
};

} // namespace app
