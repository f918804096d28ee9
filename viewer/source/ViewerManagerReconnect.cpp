// A disconnect ending the session or starting the automatic reconnect, and the reconnect's attempts.
#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/KeyboadHandler.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "protocols/AVPlugin.h"
#include "protocols/DeviceEntity.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/PrintJobItem.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolDisconnectReason.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Uuid.h"

#include <array>
#include <exception>

namespace viewer {

using platform::async::executeOnMainThread;

namespace {

// Indexed by the protocol's disconnect reason code.
constexpr std::array<ViewerDisconnectReason, 14> kDisconnectReasons = {
    ViewerDisconnectReason::ServerError,           // NotDisconnected
    ViewerDisconnectReason::Normal,                // Normal
    ViewerDisconnectReason::ServerError,           // GenericError
    ViewerDisconnectReason::ServerError,           // InternalServerError
    ViewerDisconnectReason::TransportError,        // TransportError
    ViewerDisconnectReason::ServerError,           // ProtocolError
    ViewerDisconnectReason::AccessPermissionError, // AuthorizationDenied
    ViewerDisconnectReason::AccessPermissionError, // AuthorizationRevoked
    ViewerDisconnectReason::AccessPermissionError, // AccessRejected
    ViewerDisconnectReason::IdleTimeoutExpired,    // IdleTimeoutExpired
    ViewerDisconnectReason::Evicted,               // Evicted
    ViewerDisconnectReason::Normal,                // DisconnectByOwner
    ViewerDisconnectReason::Normal,                // DisconnectByUser
    ViewerDisconnectReason::ServerError,           // None
};
constexpr std::array<ViewerDisconnectOrigin, 14> kDisconnectOrigins = {
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::system,
    ViewerDisconnectOrigin::owner,
    ViewerDisconnectOrigin::user,
    ViewerDisconnectOrigin::system,
};

std::string disconnectText(ViewerDisconnectReason reason) {
    switch (reason) {
        case ViewerDisconnectReason::Normal:
            return "";
        case ViewerDisconnectReason::AccessPermissionError:
            return "You have been disconnected due to access permission";
        case ViewerDisconnectReason::IdleTimeoutExpired:
            return "You have been disconnected due to session idle timeout";
        case ViewerDisconnectReason::TransportError:
            return "You have been disconnected due to network unavailability";
        case ViewerDisconnectReason::ServerError:
            return "You have been disconnected due to internal system error";
        case ViewerDisconnectReason::Evicted:
            return "You have been disconnected due to to a server initiated eviction";
    }
    return "";
}

} // namespace

// -- disconnects
// --------------------------------------------------------------------------------------------------------

bool ViewerManager::handleDisconnect(const protocols::ProtocolStateChange &change) {
    auto keep = shared_from_this();
    showTransitionOnAllWindows(true, "Disconnected", true);
    executeOnMainThread([keep] { keep->refreshToolbars(); });

    ViewerDisconnectEvent event(
        ViewerDisconnectOrigin::system, change.getTransport(), ViewerDisconnectReason::ServerError, 0, "");
    if (const auto &reason = change.getDisconnectReason(); !reason) {
        logger_.warning("Protocol disconnect reason is nil!");
    } else {
        const auto index = static_cast<std::size_t>(reason->getReasonCode());
        const auto mapped =
            index < kDisconnectReasons.size() ? kDisconnectReasons[index] : ViewerDisconnectReason::ServerError;
        const auto origin =
            index < kDisconnectOrigins.size() ? kDisconnectOrigins[index] : ViewerDisconnectOrigin::system;
        event = ViewerDisconnectEvent(
            origin,
            change.getTransport(),
            mapped,
            reason->getReasonCodeRawValue(),
            std::string(reason->getReasonCodeDesc()));
        logger_.info(
            "ViewerManager received disconnect event (ProtocolDisconnectReason: protocols::ProtocolDisconnectReason, "
            "mapped ViewerDisconnectReason: " +
            std::string(description(mapped)) + ")");
    }

    const auto config = currentConfig();
    if (config && config->viewerFeatureConfiguration.autoReconnectFeature &&
        event.reason() == ViewerDisconnectReason::TransportError) {
        gotoAutoReconnectMode(event);
        return true;
    }

    // The window set changes on the main thread; the application hears of the disconnect after it, with the jobs
    // cleared, and the text goes on the windows that are left.
    executeOnMainThread([keep, event] {
        const auto reason = event.reason();
        if (reason == ViewerDisconnectReason::IdleTimeoutExpired || reason == ViewerDisconnectReason::Evicted) {
            keep->closeAuxiliaryWindows();
            try {
                keep->exitFullscreenMode();
            } catch (...) {
            }
        } else {
            keep->removeAllWindowControllers(true);
        }
        keep->notificationManager->clearAllJobs();
        if (auto delegate = keep->currentDelegate()) {
            delegate->onProtocolDisconnected(event);
        }
        keep->showTransitionMessage(true, disconnectText(reason), false);
    });
    return false;
}

// -- automatic reconnect --------------------------------------------------------------------------------------------

void ViewerManager::gotoAutoReconnectMode(const ViewerDisconnectEvent &event) {
    logger_.debug("gotoAutoReconnectMode(reason: " + std::string(description(event.reason())) + " called");
    {
        std::lock_guard lock(mutex_);
        fIsInAutoReconnectMode = true;
        if (fReconnectLoopRunning) {
            // The running loop goes on; a second one would race it for the start.
            return;
        }
        fReconnectLoopRunning = true;
    }
    // Posted, never waited for here: the main thread may be waiting on the library whose thread this is.
    auto keep = shared_from_this();
    executeOnMainThread([keep, event] {
        try {
            keep->exitFullscreenMode();
        } catch (...) {
        }
        keep->displayLayoutManager->setAllToolBarItemsEnabled(false);
        platform::async::spawn(
            platform::async::ThreadPool::shared(),
            [keep, event]() -> platform::async::Task<void> { co_await keep->runAutoReconnect(event); },
            keep->logger_);
    });
}

platform::async::Task<void> ViewerManager::runAutoReconnect(ViewerDisconnectEvent event) {
    auto keep = shared_from_this();
    struct Running {
        ViewerManager *viewer;
        ~Running() {
            std::lock_guard lock(viewer->mutex_);
            viewer->fReconnectLoopRunning = false;
        }
    } running{this};

    const auto config = currentConfig();
    const int limit = config ? config->viewerFeatureConfiguration.autoReconnectMaxTry : 1;
    logger_.info("AutoReconnect Started (maxTry: " + std::to_string(limit));
    const auto client = currentClientInfo();
    if (!client) {
        exitAutoReconnectMode();
        co_return;
    }
    if (limit == 0) {
        logger_.info("All AutoReconnect attempts failed");
        onAutoReconnectFailed(event);
        exitAutoReconnectMode();
        co_return;
    }
    for (int attempts = 0;;) {
        std::string failure;
        try {
            const bool started = co_await startSession(client, true);
            if (!started) {
                failure = "another session start is in progress";
            }
        } catch (...) {
            failure = platform::core::describeFailure(std::current_exception());
        }
        if (failure.empty()) {
            exitAutoReconnectMode();
            co_return;
        }
        logger_.info("AutoReconnect failed. error: " + failure);
        if (++attempts == limit) {
            logger_.info("All AutoReconnect attempts failed");
            onAutoReconnectFailed(event);
            exitAutoReconnectMode();
            co_return;
        }
    }
}

void ViewerManager::exitAutoReconnectMode() {
    logger_.debug("exitAutoReconnectMode called");
    {
        std::lock_guard lock(mutex_);
        fIsInAutoReconnectMode = false;
    }
    auto keep = shared_from_this();
    executeOnMainThread([keep] { keep->displayLayoutManager->setAllToolBarItemsEnabled(true); });
}

void ViewerManager::onAutoReconnectFailed(const ViewerDisconnectEvent &disconnectEvent) {
    logger_.debug("onAutoReconnectFailed(reason: " + std::string(description(disconnectEvent.reason())) + ") called");
    showTransitionOnAllWindows(true, disconnectText(disconnectEvent.reason()), false);
    auto keep = shared_from_this();
    executeOnMainThread([keep] { keep->closeAuxiliaryWindows(); });
    executeOnMainThread([keep, disconnectEvent] {
        keep->notificationManager->clearAllJobs();
        if (auto delegate = keep->currentDelegate()) {
            delegate->onProtocolDisconnected(disconnectEvent);
        }
    });
}

} // namespace viewer
