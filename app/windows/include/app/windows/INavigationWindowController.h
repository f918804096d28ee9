#pragma once

#include "app/windows/INavigatorSetter.h"

#include <memory>
#include <string>

namespace app {

class IApplicationMenuManager;
class INavigationController;
class IViewController;

// The main window controller. Main thread only.
class INavigationWindowController : public INavigatorSetter {
public:
    // The stored navigator and menu manager; reading either before it is set is a programming error.
    [[nodiscard]] virtual std::shared_ptr<INavigationController> navigator() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IApplicationMenuManager> menuManager() const = 0;
    virtual void setCurrentViewController(const std::shared_ptr<IViewController> &page) = 0;
    virtual void center() = 0;
    virtual void navigateBack() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void activate() = 0;
    virtual void minimize() = 0;
    [[nodiscard]] virtual bool isOpen() = 0;
    virtual void refreshLocalization(const std::string &code) = 0;
    virtual void setCanCloseWindow(bool to) = 0;
};

} // namespace app
