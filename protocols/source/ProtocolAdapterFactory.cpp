#include "protocols/ProtocolAdapterFactory.h"

#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"
#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolSessionMetricReporter.h"
#include "protocols/ProtocolType.h"

#include "common/LogManager.h"

namespace protocols {

std::shared_ptr<ProtocolAdapter> ProtocolAdapterFactory::createMivoAdapter(
    const std::shared_ptr<MivoProtocolConfiguration> &,
    const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &,
    const std::shared_ptr<ProtocolAVStateChangeDelegate> &,
    const std::shared_ptr<ProtocolCustomChannelDelegate> &,
    const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &,
    const std::shared_ptr<ProtcolStateChangeDelegate> &,
    const std::shared_ptr<ProtocolNotificationHandlerDelegate> &,
    const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &,
    const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &,
    const ProtocolShortcutsMap &) {
    throw ProtocolAdapterError::notImplemented(std::string(caseName(ProtocolType::Mivo)));
}

std::shared_ptr<ProtocolAdapter> ProtocolAdapterFactory::createPCoIPAdapter(
    const std::shared_ptr<PCoIPProtocolConfiguration> &with,
    const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
    const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
    const std::shared_ptr<ProtocolCustomChannelDelegate> &,
    const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
    const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
    const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
    const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &eventHandlersSetupDelegate,
    const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
    const ProtocolShortcutsMap &shortcutsMap) {
    auto reporter = std::make_shared<ProtocolSessionMetricReporter>(sessionMetricTrackerDelegate);
    auto stateMachine = std::make_shared<ProtocolStateMachine>(stateChangeDelegate);
    auto cursorManager = std::make_shared<PCoIPCursorManager>();
    auto adapter = std::make_shared<PCoIPProtocolAdapter>(
        with,
        displayLayoutChangeDelegate,
        avStateChangeDelegate,
        keyboardShortcutDelegate,
        notificationHandlerDelegate,
        eventHandlersSetupDelegate,
        stateMachine,
        cursorManager,
        reporter,
        shortcutsMap,
        common::getLogger());
    reporter->setAdapter(adapter);
    return adapter;
}

} // namespace protocols
