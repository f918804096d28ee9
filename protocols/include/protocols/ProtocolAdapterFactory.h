#pragma once

#include "protocols/IProtocolAdapterFactory.h"
#include "protocols/ProtocolProbeEndpoint.h"

#include "platform/async/Task.h"
#include "platform/logging/Level.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace protocols {

// The application's logger of the label "mivo", where the Mivo library's own lines go.
[[nodiscard]] platform::logging::Logger getMivoLogger();

// The one place adapters are built, with their state machine and session metric reporter (for Mivo also its gateway
// token refresher factory, for PCoIP its cursor manager). Beside it the Mivo library's logging set-up and endpoint
// probing.
class ProtocolAdapterFactory final : public IProtocolAdapterFactory {
public:
    // Once at start-up: the library's lines go to the "mivo" logger from its level on, and the library level is
    // logged on the default logger.
    static void initMivoLogger();
    static void initMivoLogger(const platform::logging::Logger &mivoLogger, const platform::logging::Logger &logger);
    // trace and debug 0, info 1, notice and warning 2, error and critical 3.
    [[nodiscard]] static std::int32_t mivoLogLevel(platform::logging::Level level);
    // Writes one library line to |mivoLogger|: 0 debug, 1 info, 2 warning, 3 error, any other level trace.
    static void
    writeMivoLogLine(const platform::logging::Logger &mivoLogger, std::int32_t level, std::string_view message);

    // Which of |endpoints| answer (MivoProtocolAdapter::probeMivoEndPointsAsync).
    static platform::async::Task<std::vector<ProtocolProbeEndpoint>>
    probeEndPointsAsync(std::vector<ProtocolProbeEndpoint> endpoints);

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
