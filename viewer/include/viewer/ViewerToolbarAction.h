/*
 * Converts toolbar commands to their identifier strings and back through one table indexed by the
 * enumerator's value, so the enum and the table must keep the same order.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace viewer {

// The commands of the streaming window's toolbar; each raw value is the identifier of its item or menu entry.
enum class ViewerToolbarAction {
    apps,
    switchWindows,
    homeFolders,
    clipboard,
    microphone,
    webcam,
    preferences,
    toggleFullscreen,
    toggleFullscreenSelectedMonitors,
    toggleFullscreenAllMonitors,
    notifications,
    userProfile,
    disconnect,
    endSession,
    logOut,
    switchUser,
    learnMore,
    relativeMouseMode,
};

// Entry i names the enumerator of value i: userProfile is 11 and finds "profile". A new command
// needs its name at the same position and a larger array size.
inline constexpr std::array<std::string_view, 18> viewerToolbarActionNames = {
    "apps",
    "switch-windows",
    "home-folders",
    "clipboard",
    "microphone",
    "webcam",
    "preferences",
    "toggle-fullscreen",
    "toggle-fullscreen-selected-monitors",
    "toggle-fullscreen-all-monitors",
    "notifications",
    "profile",
    "disconnect",
    "end-session",
    "log-out",
    "switch-user",
    "learn-more",
    "relative-mouse-mode",
};

// |action| must be a declared enumerator, since its value is the index, unchecked. The view points
// at a string literal and stays valid.
[[nodiscard]] constexpr std::string_view rawValue(ViewerToolbarAction action) {
    return viewerToolbarActionNames[static_cast<std::size_t>(action)];
}

// Exact, case-sensitive search: "webcam" matches at index 5 and gives webcam; "Webcam" gives none.
[[nodiscard]] constexpr std::optional<ViewerToolbarAction> viewerToolbarActionFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < viewerToolbarActionNames.size(); ++i) {
        if (viewerToolbarActionNames[i] == raw) {
            return static_cast<ViewerToolbarAction>(i);
        }
    }
    return std::nullopt;
}

} // namespace viewer
