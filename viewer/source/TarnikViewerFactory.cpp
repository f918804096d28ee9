#include "viewer/TarnikViewerFactory.h"

#include "viewer/DisplayLayoutManager.h"
#include "viewer/ViewerManager.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationManager.h"
#include "viewer/notifications/PopupWindowController.h"
#include "viewer/notifications/SessionAlertBoxViewController.h"
#include "viewer/notifications/SessionAlertWindowController.h"

#include "protocols/ProtocolAdapterFactory.h"

namespace viewer {

std::shared_ptr<TarnikViewer> TarnikViewerFactory::create(
    std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate) {
    std::shared_ptr<protocols::IProtocolAdapterFactory> adapterFactory =
        std::make_shared<protocols::ProtocolAdapterFactory>();
    std::shared_ptr<IWindowControllerFactory> windowFactory = std::make_shared<WindowControllerFactory>();
    std::shared_ptr<IPopupWindowController> popup = std::make_shared<PopupWindowController>();
    std::shared_ptr<ISessionAlertWindowController> alert = std::make_shared<SessionAlertWindowController>();
    std::shared_ptr<IDisplayLayoutManager> layout = std::make_shared<DisplayLayoutManager>();
    std::shared_ptr<INotificationManager> notifications = std::make_shared<NotificationManager>();
    auto viewer = ViewerManager::create(
        adapterFactory, windowFactory, popup, alert, layout, notifications, std::move(sessionMetricTrackerDelegate));
    popup->configure(viewer, notifications, std::make_shared<NotificationBoxViewControllerFactory>());
    alert->configure(viewer, std::make_shared<SessionAlertBoxViewControllerFactory>());
    notifications->configure(viewer, popup);
    return viewer;
}

} // namespace viewer
