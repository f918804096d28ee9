#pragma once

#include <memory>

namespace services {
class IQuorvelClientIdProvider;
class IQuorvelSessionService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

class IClientOptionWindowDelegate;

// The client options window: the client identifier, the log-upload switch and the startup URL. Main thread only.
class IClientOptionWindowController {
public:
    virtual ~IClientOptionWindowController() = default;
    // Replaces the four collaborators; any may be null.
    virtual void configure(
        std::shared_ptr<services::IQuorvelClientIdProvider> clientIdProvider,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<services::IQuorvelSessionService> sessionService,
        std::shared_ptr<IClientOptionWindowDelegate> delegate) = 0;
    // Centres the window and makes it key and front; nothing when the window cannot be loaded.
    virtual void showOptionsWindow() = 0;
    // Saves the startup URL, then closes the window.
    virtual void closeOptionsWindow() = 0;
};

} // namespace app
