#include "protocols/ProtocolAdapterFactory.h"

#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolType.h"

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
    const std::shared_ptr<PCoIPProtocolConfiguration> &,
    const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &,
    const std::shared_ptr<ProtocolAVStateChangeDelegate> &,
    const std::shared_ptr<ProtocolCustomChannelDelegate> &,
    const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &,
    const std::shared_ptr<ProtcolStateChangeDelegate> &,
    const std::shared_ptr<ProtocolNotificationHandlerDelegate> &,
    const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &,
    const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &,
    const ProtocolShortcutsMap &) {
    throw ProtocolAdapterError::notImplemented(std::string(caseName(ProtocolType::PcoIP)));
}

} // namespace protocols
