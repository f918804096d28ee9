// The window operations of a session's life: closing the session and the auxiliary windows, leaving full screen,
// notifications and session alerts, and the toolbars' state.

#include "viewer/ViewerManager.h"

namespace viewer {

void ViewerManager::exitFullscreenMode() {}

void ViewerManager::closeSessionAndNotify(bool, bool) {}

void ViewerManager::closeAuxiliaryWindows() {}

void ViewerManager::removeAllWindowControllers(bool) {}

void ViewerManager::showInfoNotification(const std::string &, const std::string &, std::optional<std::string>) {}

void ViewerManager::showInfoNotification(const std::string &, const std::string &) {}

void ViewerManager::showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &) {}

void ViewerManager::closeSessionAlertWindow() {}

void ViewerManager::setAllToolBarItemsEnabled(bool) {}

void ViewerManager::setAllToolBarItemsEnabledNow(bool) {}

void ViewerManager::refreshToolbars() {}

void ViewerManager::updateToolbarRelativeMouseMode() {}

} // namespace viewer
