#pragma once

#include "protocols/IProtocolAdapterFactory.h"

namespace protocols {

// The one place adapters are built, with their state machine and session metric reporter (and, for PCoIP, its cursor
// manager). The Mivo adapter does not exist yet: its operation throws ProtocolAdapterError::notImplemented ("Protocol
// Mivo not supported").
class ProtocolAdapterFactory final : public IProtocolAdapterFactory {
public:
    std::shared_ptr<ProtocolAdapter> createMivoAdapter(
        const std::shared_ptr<MivoProtocolConfiguration> &with,
        const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
        const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
        const std::shared_ptr<ProtocolCustomChannelDelegate> &customChannelDelegate,
        const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
        const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
        const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
        const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &eventHandlersSetupDelegate,
        const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
        const ProtocolShortcutsMap &shortcutsMap) override;
    std::shared_ptr<ProtocolAdapter> createPCoIPAdapter(
        const std::shared_ptr<PCoIPProtocolConfiguration> &with,
        const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
        const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
        const std::shared_ptr<ProtocolCustomChannelDelegate> &customChannelDelegate,
        const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
        const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
        const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
        const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &eventHandlersSetupDelegate,
        const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
        const ProtocolShortcutsMap &shortcutsMap) override;
};

} // namespace protocols
