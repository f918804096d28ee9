#pragma once

#include <memory>

namespace platform::ui {
class Box;
class Button;
class Switch;
class TextField;
class View;
class Window;
} // namespace platform::ui

namespace app::nib {

// The layouts of the in-session logon page and the client options window. Each fills the outlets of its
// controller; every view carries an identifier named after its outlet.

struct FleetLoginOutlets {
    std::shared_ptr<platform::ui::TextField> errorField;
    std::shared_ptr<platform::ui::Button> loginButton;
    std::shared_ptr<platform::ui::TextField> usernameTextField;
    std::shared_ptr<platform::ui::TextField> passwordField;
    std::shared_ptr<platform::ui::TextField> loginDescription;
    std::shared_ptr<platform::ui::Box> smartCardContainer;
    std::shared_ptr<platform::ui::Box> passwordContainer;
};
// "FleetLoginView": the page of the 500 x 300 modal window. The error field shows in the system red.
[[nodiscard]] std::shared_ptr<platform::ui::View> FleetLoginView(FleetLoginOutlets &outlets);

struct ClientOptionOutlets {
    std::shared_ptr<platform::ui::TextField> lblClientIdTextField;
    std::shared_ptr<platform::ui::Switch> clientLoggingSwitch;
    std::shared_ptr<platform::ui::Button> btnCloseButton;
    std::shared_ptr<platform::ui::TextField> lblSettingsTitle;
    std::shared_ptr<platform::ui::TextField> lblAutoUploadLabel;
    std::shared_ptr<platform::ui::TextField> lblAutoUploadDescription;
    std::shared_ptr<platform::ui::TextField> lblClientIdTitle;
    std::shared_ptr<platform::ui::TextField> lblClientIdDescription;
    std::shared_ptr<platform::ui::TextField> lblStartupURL;
    std::shared_ptr<platform::ui::TextField> lblStartupURLDescription;
    std::shared_ptr<platform::ui::TextField> txtStartupURL;
    std::shared_ptr<platform::ui::TextField> lblStartupUrlMessage;
};
// "ClientOptionWindow": 460 x 380, titled, without buttons of its own title bar; its static texts are its own.
[[nodiscard]] std::shared_ptr<platform::ui::Window> ClientOptionWindow(ClientOptionOutlets &outlets);

} // namespace app::nib
