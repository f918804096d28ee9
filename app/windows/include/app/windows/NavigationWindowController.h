/*
 * Ties the main window to the page navigator and the menu manager. The constructor takes only the
 * layout's name; the window itself comes from the loadWindow override, and the navigator and menu
 * manager are stored later through their setters, since the navigator is built from this
 * controller. Window events come back through the delegate methods.
 */
#pragma once

#include "app/windows/INavigationWindowController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

// The main window: shows the current page at the page's fixed size, enables its close button only on quit
// routes, and quits the application when it closes on such a route. Main thread only.
class NavigationWindowController final : public platform::ui::WindowController,
                                         public platform::ui::WindowDelegate,
                                         public INavigationWindowController,
                                         public std::enable_shared_from_this<NavigationWindowController> {
public:
    // Hold the object in a shared_ptr from the start: shared_from_this and the navigator's weak
    // reference both depend on one. Neither can be used inside this constructor, where no
    // shared_ptr owns the object yet.
    explicit NavigationWindowController(std::string windowNibName);

    void setNavigator(std::shared_ptr<INavigationController> navigator) override;
    [[nodiscard]] std::shared_ptr<INavigationController> navigator() const override;
    [[nodiscard]] std::shared_ptr<IApplicationMenuManager> menuManager() const override;
    // Not part of INavigationWindowController, so only code that holds this concrete class can set
    // the menu manager, and it must do so before menuManager() is read.
    void setMenuManager(std::shared_ptr<IApplicationMenuManager> menuManager);
    void setCurrentViewController(const std::shared_ptr<IViewController> &page) override;
    [[nodiscard]] std::optional<platform::ui::Size> getContentSize();
    void center() override;
    void navigateBack() override;
    void show() override;
    void hide() override;
    [[nodiscard]] bool isOpen() override;
    void activate() override;
    void minimize() override;
    void refreshLocalization(const std::string &code) override;
    void setCanCloseWindow(bool to) override;

    // Asked before the window closes: returning false keeps it open, and windowWillClose does not
    // follow.
    bool windowShouldClose(platform::ui::Window &window) override;
    void windowWillClose(platform::ui::Window &window) override;
    void windowDidMiniaturize(platform::ui::Window &window) override;
    void windowDidDeminiaturize(platform::ui::Window &window) override;
    void windowDidEnterFullScreen(platform::ui::Window &window) override;
    void windowDidExitFullScreen(platform::ui::Window &window) override;

    [[nodiscard]] const std::string &windowNibName() const { return windowNibName_; }
    [[nodiscard]] bool isApplicationTerminating() const { return isApplicationTerminating_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowWillLoad() override;
    void windowDidLoad() override;

private:
    platform::logging::Logger logger_;
    // A strong reference, while the navigator refers back to this controller weakly; two strong
    // ones would keep each other alive for ever.
    std::shared_ptr<INavigationController> navigator_;
    std::shared_ptr<IApplicationMenuManager> menuManager_;
    // Has a public getter but no setter, so it changes only from within this class.
    bool isApplicationTerminating_ = false;
    std::string windowNibName_;
};

} // namespace app
