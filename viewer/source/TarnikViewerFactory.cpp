#include "viewer/TarnikViewerFactory.h"

#include "viewer/DisplayLayoutManager.h"
#include "viewer/SimpleNotificationManager.h"
#include "viewer/SimplePopupWindowController.h"
#include "viewer/SimpleSessionAlertWindowController.h"
#include "viewer/ViewerManager.h"
#include "viewer/WindowControllerFactory.h"

#include "protocols/ProtocolAdapterFactory.h"

namespace viewer {

std::shared_ptr<TarnikViewer> TarnikViewerFactory::create(
    std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate) {
    std::shared_ptr<protocols::IProtocolAdapterFactory> adapterFactory =
        std::make_shared<protocols::ProtocolAdapterFactory>();
    std::shared_ptr<IWindowControllerFactory> windowFactory = std::make_shared<WindowControllerFactory>();
    std::shared_ptr<IPopupWindowController> popup = std::make_shared<SimplePopupWindowController>();
    std::shared_ptr<ISessionAlertWindowController> alert = std::make_shared<SimpleSessionAlertWindowController>();
    std::shared_ptr<IDisplayLayoutManager> layout = std::make_shared<DisplayLayoutManager>();
    std::shared_ptr<INotificationManager> notifications = std::make_shared<SimpleNotificationManager>();
    auto viewer = ViewerManager::create(
        adapterFactory, windowFactory, popup, alert, layout, notifications, std::move(sessionMetricTrackerDelegate));
    // The box and alert view factories arrive with the notification windows; until then the two have none.
    popup->configure(viewer, notifications, nullptr);
    alert->configure(viewer, nullptr);
    notifications->configure(viewer, popup);
    return viewer;
}

} // namespace viewer
