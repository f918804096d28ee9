#pragma once

#include <memory>

namespace services {
class IQuorvelSettingsService;
} // namespace services

namespace app {

class IQuorvelClientManager;
class IUIUtility;

class IEndUserAgreementWindowController {
public:
    virtual ~IEndUserAgreementWindowController() = default;
    virtual void configure(
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService) = 0;
    // Runs the window as the application's modal window: returns once Accept, the window's close or the program's
    // end has ended its session.
    virtual void show() = 0;
};

} // namespace app
