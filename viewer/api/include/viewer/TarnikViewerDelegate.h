#pragma once

#include "viewer/CustomChannelMessageReceiver.h"
#include "viewer/ViewerConnectEvent.h"
#include "viewer/ViewerDisconnectEvent.h"
#include "viewer/ViewerRegionalSettings.h"
#include "viewer/ViewerRegionalSettingsMetadata.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerStreamingWindowState.h"
#include "viewer/ViewerToolbarMenuItem.h"
#include "viewer/ViewerTranslateType.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace viewer {

class ViewerCustomChannel;
class ViewerDisplayResolution;
class ViewerUserSetting;

// The viewer's reports to the application, raised on the thread of the event that caused them (window and
// toolbar events on the main thread). Each returns at once; only onSaveRegionalSettingsAsync may throw.
class TarnikViewerDelegate : public CustomChannelMessageReceiver {
public:
    virtual void onViewerStarted() = 0;
    virtual void onViewerStopped() = 0;
    virtual void onProtocolConnectFailed(const ViewerConnectEvent &event) = 0;
    virtual void onProtocolConnected(const ViewerConnectEvent &event) = 0;
    virtual void onProtocolDisconnected(const ViewerDisconnectEvent &event) = 0;
    virtual void onStreamingStarted() = 0;
    virtual void onStreamingStopped(bool endSession, bool shouldNavigateHome) = 0;
    virtual void onSwitchUserTriggered() = 0;
    virtual void onActivateApplicationManagerRequest() = 0;
    virtual void onDisplayChannelReady() = 0;
    virtual void onCustomChannelOpened(const ViewerCustomChannel &channel) = 0;
    virtual void onCustomChannelClosed(const ViewerCustomChannel &channel) = 0;
    virtual void onDisplayResolutionChangeUpdated(const std::shared_ptr<const ViewerDisplayResolution> &with) = 0;
    virtual void onCustomToolbarItemSelected(const ViewerToolbarMenuItem &toolbarItem) = 0;
    virtual void onToolbarVisibilityChanged(bool isVisible) = 0;
    virtual void onStreamingWindowStatusChanged(const ViewerStreamingWindowState &newValue) = 0;
    virtual void onViewerUserSettingUpdated(const ViewerUserSetting &newSetting) = 0;
    virtual platform::async::Task<void>
    onSaveRegionalSettingsAsync(std::string locale, std::string timezone, std::string inputMethod) = 0;
    virtual void onKeyboardShortcut(const ViewerShortcut &shortcut) = 0;
    virtual void onTarnikViewerBusy(bool isBusy) = 0;
    [[nodiscard]] virtual ViewerRegionalSettingsMetadata onGetSupportedRegionalSettings() = 0;
    [[nodiscard]] virtual std::optional<ViewerRegionalSettings> onGetCurrentRegionalSettings() = 0;
    // The text for |key| in the user's language, or |defaultText|.
    [[nodiscard]] virtual std::string
    onTranslationRequest(ViewerTranslateType type, const std::string &key, const std::string &defaultText) = 0;
};

} // namespace viewer
