/*
 * Ten interfaces are joined into one abstract type here, so a single object can be handed out as
 * protocol delegate, focus publisher, window delegate or viewer. The window controllers receive it
 * as a shared_ptr in their configure calls and then use it both to query the session and to change
 * it. No destructor is declared: the virtual one of FocusEventPublisher makes the implicit one
 * virtual, so deleting through this type is well defined.
 */
#pragma once

#include "viewer/FocusEventPublisher.h"
#include "viewer/StreamingWindowDelegate.h"
#include "viewer/TarnikViewer.h"
#include "viewer/ViewerStreamingWindowState.h"

#include "protocols/ProtcolStateChangeDelegate.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"
#include "protocols/ProtocolCustomChannelDelegate.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolEventHandlersSetupDelegate.h"
#include "protocols/ProtocolKeyboardShortcutDelegate.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"

#include "platform/core/Size.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace protocols {
class DeviceEntity;
class FileStorage;
class Printer;
class ProtocolAdapter;
} // namespace protocols

namespace viewer {

class IKeyboadHandler;
class IWindowControllerFactory;
class ViewerConfiguration;
class ViewerUserSetting;
// A declaration is enough for the vector reference below; code that builds or walks such a vector
// needs the full type from viewer/ScreenEntity.h.
struct ScreenEntity;

// How the viewer's windows, panes and managers reach the viewer: the adapter's delegates, the focus and window
// reports, the viewer itself and the operations below. Operations whose target is missing answer false, none or
// an empty list.
class IViewerManager : public protocols::ProtcolStateChangeDelegate,
                       public protocols::ProtocolAVStateChangeDelegate,
                       public protocols::ProtocolCustomChannelDelegate,
                       public protocols::ProtocolDisplayLayoutChangeDelegate,
                       public protocols::ProtocolEventHandlersSetupDelegate,
                       public protocols::ProtocolKeyboardShortcutDelegate,
                       public protocols::ProtocolNotificationHandlerDelegate,
                       public FocusEventPublisher,
                       public TarnikViewer,
                       public StreamingWindowDelegate {
public:
    virtual void confirmEndSession(bool endSession, bool shouldNavigateHome) = 0;
    virtual void triggerSwitchUser() = 0;
    // The three throw ViewerError.
    virtual void toggleFullscreen() = 0;
    // The list is borrowed by reference, whereas IDisplayLayoutManager::enterMultiMonitorMode
    // takes its vector by value.
    virtual void toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selectedScreens) = 0;
    virtual void toggleFullscreenAllMonitors() = 0;
    [[nodiscard]] virtual std::shared_ptr<protocols::FileStorage> getFileStorage() = 0;
    [[nodiscard]] virtual std::shared_ptr<protocols::Printer> getPrinter() = 0;
    // Upload, download.
    [[nodiscard]] virtual std::pair<bool, bool> getFilePermissions() = 0;
    // False also covers a missing target, so it does not prove that printing was refused.
    [[nodiscard]] virtual bool getPrinterPermissions() = 0;
    virtual void updateViewerUserSetting(const ViewerUserSetting &setting) = 0;
    virtual void refreshUserSettingsWindow() = 0;
    virtual bool enableWebcam(const std::string &id) = 0;
    virtual bool disableWebcam() = 0;
    virtual bool enableMicrophone() = 0;
    virtual bool disableMicrophone() = 0;
    [[nodiscard]] virtual std::shared_ptr<protocols::ProtocolAdapter> getProtocolAdapter() = 0;
    [[nodiscard]] virtual std::shared_ptr<ViewerConfiguration> getViewerConfiguration() = 0;
    [[nodiscard]] virtual ViewerStreamingWindowState getMainWindowState() = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() = 0;
    // At most one name comes back, and disableWebcam takes no id: the interface has room for one
    // active webcam. This is a name, not the id enableWebcam expects.
    [[nodiscard]] virtual std::optional<std::string> getActiveWebcamName() = 0;
    [[nodiscard]] virtual bool isWebcamAvailable() = 0;
    [[nodiscard]] virtual bool isMicrophoneActive() = 0;
    [[nodiscard]] virtual bool isMicrophoneAvailable() = 0;
    // False can mean a missing target, so the result is no echo of asCtrlKey;
    // isCommandToControlEnabled reads the mode.
    virtual bool setCommandKeyMode(bool asCtrlKey) = 0;
    virtual bool setOptionKeyMode(bool asAltKey) = 0;
    [[nodiscard]] virtual bool isCommandToControlEnabled() = 0;
    [[nodiscard]] virtual bool isOptionToAltEnabled() = 0;
    // True for best quality; none without an adapter.
    [[nodiscard]] virtual std::optional<bool> getDisplayMode() = 0;
    // When checking the current mode first, compare the value inside getDisplayMode's optional:
    // one holding false still converts to true in a condition, because that tests presence only.
    virtual bool setDisplayMode(bool bestQuality) = 0;
    [[nodiscard]] virtual bool isMultiMonitorMode() = 0;
    [[nodiscard]] virtual std::shared_ptr<IWindowControllerFactory> getWindowControllerFactory() = 0;
    [[nodiscard]] virtual bool isHighDpiModeEnabled() = 0;
    virtual void setIsHighDpiModeEnabled(bool to) = 0;
    // The size is an argument, so a candidate can be tested before it is applied.
    [[nodiscard]] virtual bool sizeAllowsHighDpiMode(platform::core::Size size) = 0;
    [[nodiscard]] virtual bool isInHighDpiMode() = 0;
    virtual void showSelectedMonitorsWindow() = 0;
    [[nodiscard]] virtual bool hasNotifications() = 0;
    virtual void refreshToolbarsOnMainThread() = 0;
    [[nodiscard]] virtual bool isRememberAVSettingsForEachSession() = 0;
    [[nodiscard]] virtual bool hasKeyboardHandler() = 0;
    // Null without a handler; the returned pointer shares ownership, so holding it prolongs the
    // handler's life.
    [[nodiscard]] virtual std::shared_ptr<IKeyboadHandler> getKeyboardHandler() = 0;
};

} // namespace viewer
