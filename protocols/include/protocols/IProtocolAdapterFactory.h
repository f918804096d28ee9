#pragma once

#include "protocols/ProtcolStateChangeDelegate.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolCustomChannelDelegate.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolEventHandlersSetupDelegate.h"
#include "protocols/ProtocolKeyboardShortcutDelegate.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"
#include "protocols/ProtocolSessionMetricTrackerDelegate.h"
#include "protocols/ProtocolShortcutsMap.h"

#include <memory>

namespace protocols {

class MivoProtocolConfiguration;
class PCoIPProtocolConfiguration;

// Where the viewer gets its adapters, each with its state machine and session metric reporter. Both operations are
// allowed to fail. Adapters hold the viewer's delegates weakly (the viewer owns the adapter); the session metric
// tracker's delegate is the application's and stays with the adapter's reporter.
class IProtocolAdapterFactory {
public:
    virtual ~IProtocolAdapterFactory() = default;

    // Ignores the event-handlers set-up delegate.
    virtual std::shared_ptr<ProtocolAdapter> createMivoAdapter(
        const std::shared_ptr<MivoProtocolConfiguration> &with,
        const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
        const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
        const std::shared_ptr<ProtocolCustomChannelDelegate> &customChannelDelegate,
        const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
        const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
        const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
        const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &eventHandlersSetupDelegate,
        const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
        const ProtocolShortcutsMap &shortcutsMap) = 0;
    // Ignores the custom-channel delegate.
    virtual std::shared_ptr<ProtocolAdapter> createPCoIPAdapter(
        const std::shared_ptr<PCoIPProtocolConfiguration> &with,
        const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
        const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
        const std::shared_ptr<ProtocolCustomChannelDelegate> &customChannelDelegate,
        const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
        const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
        const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
        const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &eventHandlersSetupDelegate,
        const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
        const ProtocolShortcutsMap &shortcutsMap) = 0;
};

} // namespace protocols
