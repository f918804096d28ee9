/*
 * Builds the Switch User window: a segmented control and a tab view with one page for the three
 * local accounts and one for a directory logon. The controls that the controller works with are
 * stored in the outlets struct, while the two plain captions of the directory page are held by the
 * view tree alone. Descriptions and error texts start empty and no actions are set; the controller
 * supplies both later.
 */
#include "app/session/SwitchUserWindowNib.h"

#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace app::nib {

namespace ui = platform::ui;

namespace {

// Returns the same pointer with its type kept, so the result can be assigned to an outlet
// directly.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> view, const char *identifier) {
    view->setIdentifier(identifier);
    return view;
}

std::shared_ptr<ui::TextField> description(ui::Rect frame, const char *identifier) {
    auto field = named(ui::TextField::label("", frame), identifier);
    field->setFont(ui::Font::systemFont(11));
    field->setAlignment(ui::TextAlignment::left);
    return field;
}

// The field starts visible but empty; windowDidLoad in the controller hides it until an error is
// shown.
std::shared_ptr<ui::TextField> errorField(ui::Rect frame, const char *identifier) {
    auto field = named(ui::TextField::label("", frame), identifier);
    field->setTextColor(ui::Color{0.85, 0.15, 0.15, 1});
    field->setAlignment(ui::TextAlignment::left);
    return field;
}

} // namespace

std::shared_ptr<ui::Window> SwitchUserWindow(SwitchUserOutlets &o) {
    auto window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {480, 320}}, ui::windowStyleTitled | ui::windowStyleClosable);
    window->setIdentifier("SwitchUserWindow");
    window->setTitle("Switch User");
    auto content = window->contentView();

    // The segments must stand in the order in which the tabs are added below, as the controller
    // uses the segment's index as the tab's index.
    o.segmentedControl = named(
        std::make_shared<ui::SegmentedControl>(
            ui::Rect{{90, 276}, {300, 28}}, std::vector<std::string>{"Local User", "Directory User"}),
        "segmentedControl");
    o.tabView = named(std::make_shared<ui::TabView>(ui::Rect{{0, 0}, {480, 268}}), "tabView");

    auto local = std::make_shared<ui::View>();
    local->setIdentifier("localUserTab");
    o.tabView->addTabViewItem("Local", local);
    // Rows are 60 apart, with buttons at y 206, 146 and 86. Each description has a y 10 less than
    // its button and is 48 high against 32; its x of 180 leaves 10 after the button's end at 20 +
    // 150.
    o.adminUserButton = named(ui::Button::push("Administrator", {{20, 206}, {150, 32}}), "adminUserButton");
    o.lblAdminDescription = description({{180, 196}, {280, 48}}, "lblAdminDescription");
    o.testUserButton = named(ui::Button::push("Test User", {{20, 146}, {150, 32}}), "testUserButton");
    o.lblTestDescription = description({{180, 136}, {280, 48}}, "lblTestDescription");
    // defaultUserButton is the button of the Template account, which is why it is paired with
    // lblTemplateDescription.
    o.defaultUserButton = named(ui::Button::push("Template User", {{20, 86}, {150, 32}}), "defaultUserButton");
    o.lblTemplateDescription = description({{180, 76}, {280, 48}}, "lblTemplateDescription");
    o.localUserErrorField = errorField({{20, 20}, {440, 40}}, "localUserErrorField");
    // The element type is written out because the controls have different types, from which a
    // braced list could not be deduced.
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{
             o.adminUserButton,
             o.lblAdminDescription,
             o.testUserButton,
             o.lblTestDescription,
             o.defaultUserButton,
             o.lblTemplateDescription,
             o.localUserErrorField}) {
        local->addSubview(view);
    }

    auto directory = std::make_shared<ui::View>();
    directory->setIdentifier("directoryUserTab");
    o.tabView->addTabViewItem("Directory", directory);
    auto userLabel = named(ui::TextField::label("User name", {{40, 206}, {120, 24}}), "lblDirectoryUserName");
    o.directoryUserUsername =
        named(std::make_shared<ui::TextField>(ui::Rect{{170, 204}, {270, 28}}), "directoryUserUsername");
    o.directoryUserUsername->setPlaceholder("DOMAIN\\user or user@domain");
    auto passwordLabel = named(ui::TextField::label("Password", {{40, 162}, {120, 24}}), "lblDirectoryPassword");
    o.directoryUserPasswordField =
        named(std::make_shared<ui::TextField>(ui::Rect{{170, 160}, {270, 28}}), "directoryUserPasswordField");
    o.directoryUserPasswordField->setSecure(true);
    // Ends at 340 + 100 = 440, in line with the right edge of the input fields, 170 + 270.
    o.loginButton = named(ui::Button::push("Log On", {{340, 110}, {100, 32}}), "loginButton");
    o.directoryUserErrorField = errorField({{40, 40}, {400, 48}}, "directoryUserErrorField");
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{
             userLabel,
             o.directoryUserUsername,
             passwordLabel,
             o.directoryUserPasswordField,
             o.loginButton,
             o.directoryUserErrorField}) {
        directory->addSubview(view);
    }

    content->addSubview(o.segmentedControl);
    content->addSubview(o.tabView);
    return window;
}

} // namespace app::nib
