#pragma once

#include <memory>

namespace app {

class IQuorvelClientManager;
class IQuorvelSettingsService;
class IUIUtility;

class IEndUserAgreementWindowController {
public:
    virtual ~IEndUserAgreementWindowController() = default;
    virtual void configure(
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelSettingsService> settingsService) = 0;
    // Shows the window as the application's modal window.
    virtual void show() = 0;
};

} // namespace app
