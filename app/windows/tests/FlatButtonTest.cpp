/*
 * Checks a layer-drawn push button: its colours, press handling, icon swapping, glow and layout.
 * The fixture replaces the button's text and image measurers with simple arithmetic, so that
 * geometry can be computed by hand, and puts one button in a window. Most presses are sent through
 * that window and so pass its hit testing, while a few tests call the button's handlers directly
 * to reach states the window would not deliver. Results are read from the button's state, its
 * layers and a counter that its action raises.
 */
#include "app/windows/FlatButton.h"

#include "platform/ui/Window.h"

#include "support/Fixtures.h"

namespace {

using namespace app;
namespace ui = platform::ui;
using Role = FlatButton::ColorRole;

class FlatButtonTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        // Titles are as wide as they have characters times ten; images named "wxh" have that size.
        FlatButton::setMeasurers(
            [](const std::string &text, const ui::Font &) {
                return ui::Size{10.0 * static_cast<double>(text.size()), 10};
            },
            [](const std::string &name) -> std::optional<ui::Size> {
                // Splits the name at the 'x': "20x10" gives 20 wide and 10 high. Image names in
                // these tests must follow this form, since std::stod throws on text that does not
                // start with a number.
                auto x = name.find('x');
                return ui::Size{std::stod(name.substr(0, x)), std::stod(name.substr(x + 1))};
            });
        button = std::make_shared<FlatButton>(ui::Rect{{0, 0}, {100, 40}});
        // Counts the actions sent. Tests compare this counter to tell a press that only changed
        // the look from one that took effect.
        button->setAction([this](ui::Control &) { ++actions; });
        window->contentView()->addSubview(button);
    }

    // Sends the event at (50, 20), the middle of the 100 by 40 button at the window's origin, so
    // the window's own hit test decides who receives it.
    void press(ui::MouseEvent::Type type) { window->sendMouseEvent({type, {50, 20}}); }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {200, 100}});
    std::shared_ptr<FlatButton> button;
    int actions = 0;
};

TEST_F(FlatButtonTest, ShowsNoColourUntilAPropertyOrStateSetsOne) {
    EXPECT_FALSE(button->buttonLayer().backgroundColor);
    EXPECT_FALSE(button->buttonLayer().borderColor);
    EXPECT_EQ(button->buttonLayer().cornerRadius, 4);
    EXPECT_EQ(button->buttonLayer().borderWidth, 1);
    // Setting one property refreshes the other colours too: the border turns dark gray although
    // only the button colour was given.
    EXPECT_TRUE(button->setProperty("buttonColor", ui::Color::black()));
    EXPECT_EQ(button->buttonLayer().backgroundColor, ui::Color::black());
    EXPECT_EQ(button->buttonLayer().borderColor, ui::Color::darkGray());
    EXPECT_FALSE(button->setProperty("glowRadius", true)) << "wrong kind of value";
    // An unknown name is answered with false and does not throw, so a caller has to look at the
    // result to notice a misspelled property.
    EXPECT_FALSE(button->setProperty("noSuchProperty", 1.0));
}

// A new button is momentary: it is on only while held down, and the action goes out on release,
// not on the way down.
TEST_F(FlatButtonTest, MomentaryPressSpringsBackAndSendsOnRelease) {
    press(ui::MouseEvent::Type::leftMouseDown);
    EXPECT_EQ(button->state(), ui::ControlState::on);
    EXPECT_EQ(button->buttonLayer().backgroundColor, button->color(Role::activeButton));
    EXPECT_EQ(actions, 0);
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(button->state(), ui::ControlState::off);
    EXPECT_EQ(actions, 1);
}

TEST_F(FlatButtonTest, DraggingOutCancelsThePress) {
    press(ui::MouseEvent::Type::leftMouseDown);
    // Called directly because the test sends no mouse movement. Leaving the button ends the press
    // for good, so the release at the end sends nothing even though it falls inside the button.
    button->mouseExited({});
    EXPECT_EQ(button->state(), ui::ControlState::off);
    button->mouseEntered({});
    EXPECT_EQ(button->state(), ui::ControlState::off) << "coming back does not restart the press";
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(actions, 0);
}

TEST_F(FlatButtonTest, NonMomentaryClicksToggle) {
    button->setMomentary(false);
    press(ui::MouseEvent::Type::leftMouseDown);
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(button->state(), ui::ControlState::on);
    press(ui::MouseEvent::Type::leftMouseDown);
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(button->state(), ui::ControlState::off);
    // One action for each full click, whether the click turned the button on or off.
    EXPECT_EQ(actions, 2);
}

// A whole click at once, as the back end's click and the keyboard's press (Space, Return) give it: what a press and
// its release do.
TEST_F(FlatButtonTest, AWholeClickAtOnceIsAPressAndItsRelease) {
    // The field afterOne is the state after the first click, while actions is the total after both
    // clicks.
    struct Case {
        const char *name;
        bool momentary;
        bool enabled;
        ui::ControlState afterOne;
        int actions;
    };
    const Case cases[] = {
        {"momentary", true, true, ui::ControlState::off, 2},
        {"non-momentary", false, true, ui::ControlState::on, 2},
        {"disabled", false, false, ui::ControlState::off, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The button is shared by all cases, so state, mode, enabling and the counter are set
        // afresh in each pass.
        button->setState(ui::ControlState::off);
        button->setMomentary(c.momentary);
        button->setEnabled(c.enabled);
        actions = 0;
        button->performClick();
        EXPECT_EQ(button->state(), c.afterOne);
        // The background must follow the state the click ended in, not the pressed look it passed
        // through.
        EXPECT_EQ(
            button->buttonLayer().backgroundColor,
            button->color(c.afterOne == ui::ControlState::on ? Role::activeButton : Role::button));
        button->performClick();
        EXPECT_EQ(button->state(), ui::ControlState::off) << "the second click turns it back";
        EXPECT_EQ(actions, c.actions);
        // A click delivered as a whole must not leave a press pending, or the next stray release
        // could send another action.
        EXPECT_FALSE(button->isMouseDown());
    }
}

// With no action set the release must still run to its end, so that the button springs back to
// off.
TEST_F(FlatButtonTest, WithoutATargetNothingIsSent) {
    button->setAction({});
    press(ui::MouseEvent::Type::leftMouseDown);
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(button->state(), ui::ControlState::off);
}

TEST_F(FlatButtonTest, DisabledButtonIsFadedAndLetsClicksThrough) {
    // A view that counts the presses it receives, placed under the button to show where a click
    // ends up.
    class Behind : public ui::View {
    public:
        using View::View;
        int downs = 0;
        void mouseDown(const ui::MouseEvent &) override { ++downs; }
    };
    auto behind = std::make_shared<Behind>(ui::Rect{{0, 0}, {200, 100}});
    // A view added later lies on top, so this one covers the button until the button is added
    // again.
    window->contentView()->addSubview(behind);
    window->contentView()->addSubview(button); // back on top
    button->setEnabled(false);
    EXPECT_EQ(button->alphaValue(), 0.5);
    press(ui::MouseEvent::Type::leftMouseDown);
    // The window's hit test passes over the disabled button and finds the view below it.
    EXPECT_EQ(behind->downs, 1);
    EXPECT_EQ(button->state(), ui::ControlState::off);
    // Bypasses the hit test, to show that the button also refuses a press by itself while
    // disabled.
    button->mouseDown({});
    EXPECT_FALSE(button->isMouseDown());
    button->setEnabled(true);
    EXPECT_EQ(button->alphaValue(), 1.0);
}

// Two icon layers lie on top of each other and the state decides which one is coloured, the other
// being clear. Setting the icon colour after each state change makes the button apply its colours
// for that state.
TEST_F(FlatButtonTest, AlternateImageSwapsTheIconsWithTheState) {
    button->setImageName("20x20");
    button->setAlternateImageName("20x20");
    button->setState(ui::ControlState::on);
    button->setProperty("iconColor", ui::Color::gray());
    EXPECT_EQ(button->iconLayer().backgroundColor, ui::Color::clear());
    EXPECT_EQ(button->alternateIconLayer().backgroundColor, button->color(Role::activeIcon));
    button->setState(ui::ControlState::off);
    button->setProperty("iconColor", ui::Color::gray());
    EXPECT_EQ(button->iconLayer().backgroundColor, ui::Color::gray());
    EXPECT_EQ(button->alternateIconLayer().backgroundColor, ui::Color::clear());
}

// The glow needs a radius above 0, an opacity above 0 and the on state. With radius 5 and opacity
// 0 the shadow stays clear, and with both set it appears on the press and goes again on release.
TEST_F(FlatButtonTest, GlowShowsOnlyWithRadiusAndOpacity) {
    button->setGlowRadius(5);
    press(ui::MouseEvent::Type::leftMouseDown);
    EXPECT_EQ(button->containerLayer().shadowColor, ui::Color::clear()) << "opacity still 0";
    press(ui::MouseEvent::Type::leftMouseUp);
    button->setGlowOpacity(0.8f);
    press(ui::MouseEvent::Type::leftMouseDown);
    EXPECT_EQ(button->containerLayer().shadowColor, button->color(Role::activeIcon));
    EXPECT_EQ(button->containerLayer().shadowRadius, 5);
    press(ui::MouseEvent::Type::leftMouseUp);
    EXPECT_EQ(button->containerLayer().shadowColor, ui::Color::clear());
}

// Each property change applies all colours again, so unchanged ones must be recognised. The first
// change gives the border a new colour and an animation, while the second finds the border already
// black and leaves none behind.
TEST_F(FlatButtonTest, RepeatingAStateAddsNoAnimation) {
    button->setProperty("borderColor", ui::Color::black());
    EXPECT_EQ(button->buttonLayer().animations.count("borderColor"), 1u);
    button->setProperty("textColor", ui::Color::gray());
    EXPECT_EQ(button->buttonLayer().animations.count("borderColor"), 0u) << "already that colour";
}

TEST_F(FlatButtonTest, PlacesTitleAndIconByImagePosition) {
    button->setTitle("ab"); // 20 wide, 10 high
    button->setImageName("20x10");
    struct Case {
        const char *name;
        ui::Button::ImagePosition position;
        ui::Point icon;
        ui::Point title;
    };
    // 100 x 40 bounds: h = round((100 - 40) / 3) = 20, v = round((40 - 20) / 3) = 7.
    const Case cases[] = {
        {"left", ui::Button::ImagePosition::imageLeft, {20, 15}, {74, 15}},
        {"right", ui::Button::ImagePosition::imageRight, {60, 15}, {2, 15}},
        {"below", ui::Button::ImagePosition::imageBelow, {40, 23}, {40, 2}},
        {"above", ui::Button::ImagePosition::imageAbove, {40, 7}, {40, 28}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        button->setImagePosition(c.position);
        // Asks for the layout at once, because the frames are read in the next lines without
        // waiting for a display pass.
        button->layout();
        // With a 20 by 10 icon, left starts at h = 20 and right at 100 - 20 - 20 = 60, both
        // centred vertically at (40 - 10) / 2 = 15. Above starts at v = 7 and below at 40 - 10 - 7
        // = 23, both centred horizontally at (100 - 20) / 2 = 40.
        EXPECT_EQ(button->iconLayer().frame.origin, c.icon);
        // Both icons need the same origin, otherwise the picture would jump when the state swaps
        // them.
        EXPECT_EQ(button->alternateIconLayer().frame.origin, c.icon);
        EXPECT_EQ(button->titleLayer().frame.origin, c.title);
        EXPECT_EQ(button->iconLayer().frame.size, (ui::Size{20, 10}));
    }
}

// A title set while there is no font is remembered but not drawn. Setting a font later brings it
// out without another setTitle call.
TEST_F(FlatButtonTest, TitleNeedsAFont) {
    button->setFont(std::nullopt);
    button->setTitle("Connect");
    EXPECT_EQ(button->titleLayer().string, "");
    button->setFont(ui::Font::systemFont(13));
    EXPECT_EQ(button->titleLayer().string, "Connect");
}

} // namespace
