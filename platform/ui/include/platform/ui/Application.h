#pragma once

#include "platform/ui/Backend.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class Alert;
class Menu;
class Screen;
class Window;

// What the application tells its delegate, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillTerminate() {}
    // URLs handed over by the desktop (command line or a URL-scheme activation).
    virtual void applicationOpenUrls(const std::vector<std::string> &) {}
};

// The program's one application object: windows, screens, the main menu, modal sessions, termination and the
// back end that renders it all. Main thread only.
class Application {
public:
    [[nodiscard]] static Application &shared();

    // The back end; headless until a program installs another. Installing one replaces the previous.
    [[nodiscard]] Backend &backend();
    void setBackend(std::unique_ptr<Backend> backend);
    [[nodiscard]] bool isHeadless() const;

    // The delegate is held weakly: once its owner lets it go, the application tells nobody.
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    // Windows that are alive, in the order they were made.
    [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const;
    [[nodiscard]] std::shared_ptr<Window> windowWithIdentifier(std::string_view identifier) const;
    [[nodiscard]] std::shared_ptr<Window> keyWindow() const;

    // Screens, the main (primary) one first. Headless: one 1280 x 800 screen until replaced.
    [[nodiscard]] const std::vector<std::shared_ptr<Screen>> &screens() const { return screens_; }
    [[nodiscard]] std::shared_ptr<Screen> mainScreen() const;
    // Replaces the list (back ends when displays change; tests to add and remove screens). Windows are told.
    void setScreens(std::vector<std::shared_ptr<Screen>> screens);

    [[nodiscard]] std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

    // Asks the program to end: the delegate's applicationWillTerminate, then the back end ends the main loop.
    void terminate();
    [[nodiscard]] int terminationRequests() const { return terminationRequests_; }

    // The window that takes input while others do not, until stopModal(). Does not block.
    void beginModalSession(const std::shared_ptr<Window> &window);
    // Ends the modal session, if any.
    void stopModal();
    [[nodiscard]] std::shared_ptr<Window> modalWindow() const { return modalWindow_.lock(); }
    [[nodiscard]] int stopModalCalls() const { return stopModalCalls_; }

    // Headless answer to modal alerts: the responder gets each alert and returns its response. Without one an
    // alert is answered with its last button (the cancel of most questions).
    void setAlertResponder(std::function<int(Alert &)> responder) { alertResponder_ = std::move(responder); }
    [[nodiscard]] const std::function<int(Alert &)> &alertResponder() const { return alertResponder_; }

    // Delivers URLs handed over by the desktop to the delegate.
    void openUrls(const std::vector<std::string> &urls);

    // Tests only: forgets windows, screens, the menu, modal state and counters, and goes back to headless.
    void resetForTesting();

private:
    friend class Window;
    Application();
    void registerWindow(Window *window);
    void unregisterWindow(Window *window);

    std::unique_ptr<Backend> backend_;
    bool headless_ = true;
    std::weak_ptr<ApplicationDelegate> delegate_;
    std::vector<Window *> windows_;
    std::vector<std::shared_ptr<Screen>> screens_;
    std::shared_ptr<Menu> mainMenu_;
    int terminationRequests_ = 0;
    std::weak_ptr<Window> modalWindow_;
    int stopModalCalls_ = 0;
    std::function<int(Alert &)> alertResponder_;
};

} // namespace platform::ui
