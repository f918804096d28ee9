// What the session asks of the instance through the data channel, and of the viewer, while it streams.
#include "app/session/TarnikViewerOrchestrator.h"

#include "app/interfaces/TranslationErrorMessages.h"

#include "services/IKalvorDataChannelService.h"
#include "services/ServiceError.h"

#include "viewer/TarnikViewer.h"

#include <utility>

namespace app {

namespace dc = platform::datachannel;
using platform::async::Task;

Task<void> TarnikViewerOrchestrator::launchAppAsync(std::string appId, std::optional<std::string> launchParams) {
    if (!isCustomChannelOpen()) {
        logger.warning("Received launchApp call while data channel is not open.");
        throw services::ServiceError::validation(
            "TarnikViewerOrchestrator", "launchAppAsync", "Received launchApp call while data channel is not open.");
    }
    auto request = _kalvorDataChannelService->launchApplicationAsync(
        dc::LaunchAppRequest{std::move(appId), std::move(launchParams)});
    (void)co_await std::move(request);
}

Task<std::optional<dc::LogonMessage>>
TarnikViewerOrchestrator::logonRequestAsync(std::string username, std::string password) {
    auto request =
        _kalvorDataChannelService->logonRequestAsync(dc::LogonRequest{std::move(username), std::move(password)});
    auto answer = co_await std::move(request);
    if (answer && answer->success) {
        setUserControlState(UserControlState::LoggingIn);
    }
    co_return answer;
}

Task<void> TarnikViewerOrchestrator::switchWindowsAsync(std::int64_t windowHandle, std::string applicationId) {
    auto request =
        _kalvorDataChannelService->switchWindowsAsync(dc::SwitchWindowRequest{windowHandle, std::move(applicationId)});
    (void)co_await std::move(request);
}

Task<std::optional<dc::SwitchUserMessage>> TarnikViewerOrchestrator::triggerSwitchUserAsync() {
    auto request = _kalvorDataChannelService->switchUserRequestAsync(dc::SwitchUserRequest{});
    co_return co_await std::move(request);
}

void TarnikViewerOrchestrator::sendCtrlAltDeleteShortcut(const viewer::ViewerShortcut &shortcut) {
    const auto result = _tarnikViewer->sendShortcut(shortcut);
    if (result.success) {
        return;
    }
    logger.error(
        "TarnikViewerOrchestrator::sendCtrlAltDeleteShortcut failed. error: " + result.errorMessage.value_or("(null)"));
    _tarnikViewer->showInfoNotification(
        TranslationErrorMessages::localizedString("CtrlAltDeleteShortcutFailed", "CtrlAltDeleteShortcutFailed"), "");
}

void TarnikViewerOrchestrator::showUserSettingsUI() {
    const auto result = _tarnikViewer->showUserSettingsUI();
    if (!result.success) {
        logger.error(
            "TarnikViewerOrchestrator::showUserSettingsUI failed. error: " + result.errorMessage.value_or("(null)"));
    }
}

void TarnikViewerOrchestrator::showPerformanceWindow() {
    if (!_tarnikViewer->showPerformanceWindow().success) {
        logger.error("TarnikViewerOrchestrator::showPerformanceWindow failed");
    }
}

} // namespace app
