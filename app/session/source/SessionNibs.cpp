/*
 * Builds the login view and the client options window in code, with fixed frames, fonts and
 * starting texts. Each of the two builders creates its controls through small helpers, stores them
 * in the outlets struct its caller passes in, and adds them to the view tree. The returned view or
 * window and the outlets therefore share the same controls. No actions are attached here, and
 * labels created with an empty text wait for whoever holds the outlets to fill them.
 */
#include "app/session/SessionNibs.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <initializer_list>
#include <string>

namespace app::nib {

namespace ui = platform::ui;

namespace {

// Hands back the pointer it was given, so that a control can be created, named and stored in one
// expression.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, std::string identifier) {
    view->setIdentifier(std::move(identifier));
    return view;
}

std::shared_ptr<ui::TextField> label(
    std::string text,
    ui::Rect frame,
    std::string identifier,
    ui::Font font = ui::Font::systemFont(13),
    ui::TextAlignment alignment = ui::TextAlignment::left) {
    auto field = ui::TextField::label(std::move(text), frame);
    field->setFont(font);
    field->setAlignment(alignment);
    return named(field, std::move(identifier));
}

std::shared_ptr<ui::Box> group(ui::Rect frame, std::string identifier) {
    auto box = std::make_shared<ui::Box>(frame);
    return named(box, std::move(identifier));
}

// The list holds base class pointers, so controls of different types can be passed together; they
// are added in list order.
void addAll(const std::shared_ptr<ui::View> &to, std::initializer_list<std::shared_ptr<ui::View>> views) {
    for (const auto &view : views) {
        to->addSubview(view);
    }
}

} // namespace

std::shared_ptr<ui::View> FleetLoginView(FleetLoginOutlets &o) {
    auto root = std::make_shared<ui::View>(ui::Rect{{0, 0}, {500, 300}});
    root->setIdentifier("FleetLoginView");
    root->setBackgroundColor(ui::Color::white());

    o.usernameTextField =
        label("", {{40, 236}, {420, 28}}, "usernameTextField", ui::Font::boldSystemFont(17), ui::TextAlignment::center);
    o.loginDescription =
        label("", {{40, 192}, {420, 40}}, "loginDescription", ui::Font::systemFont(13), ui::TextAlignment::center);

    // The container is centred, (500 - 320) / 2 = 90, and the 28 high field sits at y 6 in it,
    // which leaves (40 - 28) / 2 = 6 on both sides.
    o.passwordContainer = group({{90, 140}, {320, 40}}, "passwordContainer");
    o.passwordField = named(std::make_shared<ui::TextField>(ui::Rect{{0, 6}, {320, 28}}), "passwordField");
    o.passwordField->setSecure(true);
    o.passwordContainer->addSubview(o.passwordField);

    // Shares the frame of passwordContainer, so the two must not be visible together. The password
    // one starts visible and this one hidden; it gets no subviews here.
    o.smartCardContainer = group({{90, 140}, {320, 40}}, "smartCardContainer");
    o.smartCardContainer->setHidden(true);

    o.loginButton = named(ui::Button::push("", {{175, 92}, {150, 32}}), "loginButton");
    o.errorField = label("", {{40, 36}, {420, 44}}, "errorField", ui::Font::systemFont(12), ui::TextAlignment::center);
    o.errorField->setTextColor(ui::Color::systemRed());

    // errorField is left out of this loop, which would otherwise overwrite the red set above.
    for (const auto &dark : {o.usernameTextField, o.loginDescription}) {
        dark->setTextColor(ui::Color::labelColor());
    }
    addAll(
        root,
        {o.usernameTextField,
         o.loginDescription,
         o.passwordContainer,
         o.smartCardContainer,
         o.loginButton,
         o.errorField});
    return root;
}

std::shared_ptr<ui::Window> ClientOptionWindow(ClientOptionOutlets &o) {
    // The style is titled without windowStyleClosable, so the content brings its own
    // btnCloseButton.
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {460, 380}}, ui::windowStyleTitled);
    window->setIdentifier("ClientOptionWindow");
    window->setTitle("Client Options");
    auto content = window->contentView();
    content->setBackgroundColor(ui::Color::white());

    o.lblSettingsTitle = label("Settings", {{24, 336}, {300, 28}}, "lblSettingsTitle", ui::Font::boldSystemFont(17));

    o.lblAutoUploadLabel =
        label("Automatic log upload", {{24, 298}, {300, 22}}, "lblAutoUploadLabel", ui::Font::boldSystemFont(13));
    // The switch ends at 380 + 56 = 436, the same right edge as the startup field (24 + 412) and
    // the close button (346 + 90).
    o.clientLoggingSwitch = named(std::make_shared<ui::Switch>(ui::Rect{{380, 296}, {56, 26}}), "clientLoggingSwitch");
    o.lblAutoUploadDescription = label(
        "Sends the client's log and metric files to the service, to help with troubleshooting.",
        {{24, 258}, {340, 36}},
        "lblAutoUploadDescription",
        ui::Font::systemFont(11));

    o.lblClientIdTitle = label("Client ID", {{24, 222}, {300, 22}}, "lblClientIdTitle", ui::Font::boldSystemFont(13));
    o.lblClientIdTextField = label("", {{24, 198}, {412, 22}}, "lblClientIdTextField", ui::Font::systemFont(12));
    // Selectable, so that the identifier can be copied into a support request.
    o.lblClientIdTextField->setSelectable(true);
    o.lblClientIdDescription = label(
        "The identifier of this installation, for support requests.",
        {{24, 176}, {412, 20}},
        "lblClientIdDescription",
        ui::Font::systemFont(11));

    o.lblStartupURL = label("Startup URL", {{24, 140}, {300, 22}}, "lblStartupURL", ui::Font::boldSystemFont(13));
    o.txtStartupURL = named(std::make_shared<ui::TextField>(ui::Rect{{24, 108}, {412, 28}}), "txtStartupURL");
    o.txtStartupURL->setPlaceholder("https://");
    o.lblStartupUrlMessage = label("", {{24, 84}, {412, 20}}, "lblStartupUrlMessage", ui::Font::systemFont(11));
    o.lblStartupURLDescription = label(
        "The address the start page begins with: Connect opens a portal of the service here, any other address in "
        "your browser.",
        {{24, 54}, {412, 28}},
        "lblStartupURLDescription",
        ui::Font::systemFont(11));

    o.btnCloseButton = named(ui::Button::push("Close", {{346, 12}, {90, 32}}), "btnCloseButton");

    // lblStartupUrlMessage is not in this list, so it keeps the colour it was created with.
    for (const auto &dark :
         {o.lblSettingsTitle,
          o.lblAutoUploadLabel,
          o.lblAutoUploadDescription,
          o.lblClientIdTitle,
          o.lblClientIdTextField,
          o.lblClientIdDescription,
          o.lblStartupURL,
          o.lblStartupURLDescription}) {
        dark->setTextColor(ui::Color::labelColor());
    }
    // A control that is stored in an outlet but missing from this list would exist without being
    // shown.
    addAll(
        content,
        {o.lblSettingsTitle,
         o.lblAutoUploadLabel,
         o.clientLoggingSwitch,
         o.lblAutoUploadDescription,
         o.lblClientIdTitle,
         o.lblClientIdTextField,
         o.lblClientIdDescription,
         o.lblStartupURL,
         o.txtStartupURL,
         o.lblStartupUrlMessage,
         o.lblStartupURLDescription,
         o.btnCloseButton});
    return window;
}

} // namespace app::nib
