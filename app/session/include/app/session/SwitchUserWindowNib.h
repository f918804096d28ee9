#pragma once

#include <memory>

namespace platform::ui {
class Button;
class SegmentedControl;
class TabView;
class TextField;
class Window;
} // namespace platform::ui

namespace app::nib {

struct SwitchUserOutlets {
    std::shared_ptr<platform::ui::TextField> localUserErrorField;
    std::shared_ptr<platform::ui::TextField> directoryUserErrorField;
    std::shared_ptr<platform::ui::Button> loginButton;
    std::shared_ptr<platform::ui::Button> adminUserButton;
    std::shared_ptr<platform::ui::Button> testUserButton;
    std::shared_ptr<platform::ui::Button> defaultUserButton;
    std::shared_ptr<platform::ui::TextField> directoryUserUsername;
    std::shared_ptr<platform::ui::TextField> directoryUserPasswordField;
    std::shared_ptr<platform::ui::TabView> tabView;
    std::shared_ptr<platform::ui::SegmentedControl> segmentedControl;
    std::shared_ptr<platform::ui::TextField> lblAdminDescription;
    std::shared_ptr<platform::ui::TextField> lblTestDescription;
    std::shared_ptr<platform::ui::TextField> lblTemplateDescription;
};

// "SwitchUserWindow": 480 x 320, titled and closable; tab 0 the three builder accounts, tab 1 the directory
// account (user name, secure password field, logon button).
[[nodiscard]] std::shared_ptr<platform::ui::Window> SwitchUserWindow(SwitchUserOutlets &outlets);

} // namespace app::nib
