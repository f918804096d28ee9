#include "protocols/ProtocolAdapterFactory.h"

#include "protocols/MivoProtocolAdapter.h"
#include "protocols/MivoProtocolGatewayTokenRefresher.h"
#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"
#include "protocols/ProtocolSessionMetricReporter.h"

#include "platform/logging/LogManager.h"
#include "platform/mivo/Mivo.h"

namespace protocols {

platform::logging::Logger getMivoLogger() {
    return platform::logging::LogManager::getLogger("mivo");
}

std::int32_t ProtocolAdapterFactory::mivoLogLevel(platform::logging::Level level) {
    using platform::logging::Level;
    switch (level) {
        case Level::trace:
        case Level::debug:
            return 0;
        case Level::info:
            return 1;
        case Level::notice:
        case Level::warning:
            return 2;
        case Level::error:
        case Level::critical:
            return 3;
    }
    return 1;
}

void ProtocolAdapterFactory::writeMivoLogLine(
    const platform::logging::Logger &mivoLogger, std::int32_t level, std::string_view message) {
    using platform::logging::Level;
    const Level applicationLevel = level == 0   ? Level::debug
                                   : level == 1 ? Level::info
                                   : level == 2 ? Level::warning
                                   : level == 3 ? Level::error
                                                : Level::trace;
    if (mivoLogger.admits(applicationLevel)) {
        mivoLogger.log(
            applicationLevel, message, platform::logging::SourceLocation{__FILE__, "initMivoLogger", __LINE__});
    }
}

void ProtocolAdapterFactory::initMivoLogger() {
    initMivoLogger(getMivoLogger(), platform::logging::getLogger());
}

void ProtocolAdapterFactory::initMivoLogger(
    const platform::logging::Logger &mivoLogger, const platform::logging::Logger &logger) {
    const std::int32_t level = mivoLogLevel(mivoLogger.handler()->logLevel());
    platform::mivo::Mivo::loggingWithCallback(
        [mivoLogger](
            std::string_view, std::chrono::system_clock::time_point, std::int32_t lineLevel, std::string_view message) {
            writeMivoLogLine(mivoLogger, lineLevel, message);
        },
        level);
    QLOG_INFO(logger, "MivoLogger Initialised (MIVO log level: " + std::to_string(level) + ")");
}

platform::async::Task<std::vector<ProtocolProbeEndpoint>>
ProtocolAdapterFactory::probeEndPointsAsync(std::vector<ProtocolProbeEndpoint> endpoints) {
    auto probing = MivoProtocolAdapter::probeMivoEndPointsAsync(std::move(endpoints));
    co_return co_await std::move(probing);
}

std::shared_ptr<ProtocolAdapter> ProtocolAdapterFactory::createMivoAdapter(
    const std::shared_ptr<MivoProtocolConfiguration> &with,
    const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &displayLayoutChangeDelegate,
    const std::shared_ptr<ProtocolAVStateChangeDelegate> &avStateChangeDelegate,
    const std::shared_ptr<ProtocolCustomChannelDelegate> &customChannelDelegate,
    const std::shared_ptr<ProtocolKeyboardShortcutDelegate> &keyboardShortcutDelegate,
    const std::shared_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate,
    const std::shared_ptr<ProtocolNotificationHandlerDelegate> &notificationHandlerDelegate,
    const std::shared_ptr<ProtocolEventHandlersSetupDelegate> &,
    const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> &sessionMetricTrackerDelegate,
    const ProtocolShortcutsMap &shortcutsMap) {
    auto reporter = std::make_shared<ProtocolSessionMetricReporter>(sessionMetricTrackerDelegate);
    auto refresherFactory = std::make_shared<MivoProtocolGatewayTokenRefresherFactory>(
        with->certificateStore(), platform::logging::getLogger());
    auto stateMachine = std::make_shared<ProtocolStateMachine>(stateChangeDelegate);
    auto adapter = std::make_shared<MivoProtocolAdapter>(
        with,
        customChannelDelegate,
        displayLayoutChangeDelegate,
        avStateChangeDelegate,
        keyboardShortcutDelegate,
        notificationHandlerDelegate,
        stateMachine,
        reporter,
        refresherFactory,
        shortcutsMap,
        platform::logging::getLogger());
    reporter->setAdapter(adapter);
    return adapter;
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
        platform::logging::getLogger());
    reporter->setAdapter(adapter);
    return adapter;
}

} // namespace protocols
