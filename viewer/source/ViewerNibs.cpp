/*
 * Maps view names to builder functions, so a view can be created from its name alone. The table
 * starts with the viewer's own views; registration can add, replace or remove entries.
 * Registration and loading share that one table, so a change affects later loads and not views
 * already built.
 */
#include "viewer/ViewerNibs.h"

#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationCardView.h"
#include "viewer/notifications/SessionAlertBoxViewController.h"
#include "viewer/settings/SettingsPaneNibs.h"
#include "viewer/streaming/StreamingContainerView.h"
#include "viewer/streaming/StreamingTransitionView.h"
#include "viewer/streaming/StreamingViewImpl.h"

#include <map>

namespace viewer::nib {

namespace {

std::map<std::string, ViewBuilder, std::less<>> &registry() {
    // Built on the first call, so the table is ready even when a static initialiser elsewhere
    // registers a nib. The lambdas create no view until loadView runs them.
    static std::map<std::string, ViewBuilder, std::less<>> nibs = {
        {"StreamingTransitionView", [] { return StreamingTransitionView::build(); }},
        {"StreamingContainerView", [] { return StreamingContainerView::build(); }},
        {"NotificationCardView", [] { return NotificationCardView::build(); }},
        {"NotificationBoxView", [] { return buildNotificationBoxView(); }},
        {"SessionAlertBoxView", [] { return buildSessionAlertBoxView(); }},
        {"DisplaySettingsView", [] { return buildDisplaySettingsView(); }},
        {"RegionalSettingsView", [] { return buildRegionalSettingsView(); }},
        {"AudioVideoView", [] { return buildAudioVideoView(); }},
        {"KeyboardSelectionView", [] { return buildKeyboardSelectionView(); }},
        {"GeneralSettingsView", [] { return buildGeneralSettingsView(); }},
        {"AccessibilitySettingsView", [] { return buildAccessibilitySettingsView(); }},
        {"FileStorageManagerView", [] { return FileStorageManagerViewController::buildView(); }},
        {"StreamingView",
         [] {
             return StreamingViewImpl::create({{0, 0}, {800, 600}});
         }},
    };
    return nibs;
}

} // namespace

// An empty builder means removal, and removing an unknown name does nothing. This keeps empty
// builders out of the table, which lets loadView call what it finds without checking it.
void registerViewNib(const std::string &name, ViewBuilder builder) {
    if (builder) {
        registry()[name] = std::move(builder);
    } else {
        registry().erase(name);
    }
}

// Runs the builder on each call; a name that is not registered gives null.
std::shared_ptr<platform::ui::View> loadView(const std::string &name) {
    auto found = registry().find(name);
    return found != registry().end() ? found->second() : nullptr;
}

} // namespace viewer::nib
