/*
 * Builds the views of the settings panes in code, one function for each pane. A builder creates a
 * PaneLayout, places labels and controls by their distance from the top edge, and returns the
 * finished root view. The identifiers given here are the names under which view controllers look
 * the controls up, so both sides must change together. The controls leave here without actions,
 * and the regional pop-ups without items; RegionalSettingsViewController, for one, adds these in
 * viewDidLoad.
 */
#include "viewer/settings/SettingsPaneNibs.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

#include <optional>
#include <string>

namespace viewer::nib {

namespace ui = platform::ui;

namespace {

constexpr double paneWidth = 524;
constexpr double paneHeight = 520;
constexpr double margin = 24;
// Left edge of the right-hand column. A control of default width there is 524 - 300 - 24 = 200
// points wide and ends at the right margin.
constexpr double controlX = 300;

// A pane filled from its top down; what it places keeps its distance to the top when the pane grows.
class PaneLayout {
public:
    PaneLayout() : pane_(std::make_shared<ui::View>(ui::Rect{{0, 0}, {paneWidth, paneHeight}})) {
        // The root view follows its container in both directions; the masks of the subviews then
        // decide how they move or stretch within it.
        pane_->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
    }

    // The builders return a copy of this pointer, so the view outlives the layout object that made
    // it.
    [[nodiscard]] const std::shared_ptr<ui::View> &pane() const { return pane_; }

    // A label of |height| points whose top is |top| points below the pane's top.
    std::shared_ptr<ui::TextField> label(
        ui::View &into,
        const std::string &outlet,
        const std::string &text,
        double top,
        double height = 18,
        double x = margin,
        double width = 0,
        std::optional<ui::Font> font = std::nullopt) {
        // A width of 0 means "up to the right margin": in the pane, at the default x, that is 524
        // - 24 - 24 = 476 points.
        auto field = ui::TextField::label(text, frameAt(into, top, height, x, width));
        field->setIdentifier(outlet);
        if (font) {
            field->setFont(font);
        }
        // y is measured from the bottom, so a flexible lower margin is what holds the distance to
        // the top. Only labels without a given width stretch sideways; the others keep clear of
        // the control beside them.
        field->setAutoresizingMask(ui::autoresizeMinYMargin | (width == 0 ? ui::autoresizeWidth : 0u));
        into.addSubview(field);
        return field;
    }
    std::shared_ptr<ui::TextField> title(ui::View &into, const std::string &outlet, const std::string &text) {
        return label(into, outlet, text, 20, 26, margin, 0, ui::Font::boldSystemFont(20));
    }
    std::shared_ptr<ui::TextField>
    heading(ui::View &into, const std::string &outlet, const std::string &text, double top) {
        return label(into, outlet, text, top, 20, margin, 0, ui::Font::boldSystemFont(14));
    }
    template <class T>
    std::shared_ptr<T> control(
        ui::View &into,
        std::shared_ptr<T> view,
        const std::string &outlet,
        double top,
        double height,
        double x = controlX,
        double width = paneWidth - controlX - margin) {
        // Replaces whatever frame the view was created with, which is why callers can pass one
        // with an empty rectangle. The width stays fixed when the pane grows.
        view->setFrame(frameAt(into, top, height, x, width));
        view->setIdentifier(outlet);
        view->setAutoresizingMask(ui::autoresizeMinYMargin);
        into.addSubview(view);
        // Hands back the concrete type, so that a caller can go on to add items to a pop-up, for
        // instance.
        return view;
    }
    std::shared_ptr<ui::PopUpButton> popup(ui::View &into, const std::string &outlet, double top) {
        return control(into, std::make_shared<ui::PopUpButton>(), outlet, top, 28);
    }
    std::shared_ptr<ui::Switch> toggle(ui::View &into, const std::string &outlet, double top) {
        // Sets the switch against the right margin: x is 524 - 24 - 56 = 444 and its right edge
        // lies at 500.
        return control(into, std::make_shared<ui::Switch>(), outlet, top, 26, paneWidth - margin - 56, 56);
    }
    std::shared_ptr<ui::Button> link(ui::View &into, const std::string &outlet, const std::string &text, double top) {
        auto button = ui::Button::push(text);
        button->setLinkStyle(true);
        button->setAlignment(ui::TextAlignment::left);
        // Starts at x = 16, 8 points to the left of the labels, and is 320 points wide whatever
        // the text.
        return control(into, button, outlet, top, 24, margin - 8, 320);
    }

private:
    // y grows upwards: |top| counts from the top edge of |into|.
    static ui::Rect frameAt(ui::View &into, double top, double height, double x, double width) {
        // Measures against the container's present size, so a container needs its final frame
        // before anything is placed in it.
        const double w = width > 0 ? width : into.frame().size.width - x - margin;
        // Turns a distance from the top into a y from the bottom. A pop-up 28 points high at top
        // 72 in the pane gets 520 - 72 - 28 = 420.
        return {{x, into.frame().size.height - top - height}, {w, height}};
    }

    std::shared_ptr<ui::View> pane_;
};

// The tag carries the meaning of the item for the code; the title is for the user and for
// messages.
std::shared_ptr<ui::MenuItem> taggedItem(const std::string &title, int tag) {
    auto item = std::make_shared<ui::MenuItem>(title);
    item->tag = tag;
    return item;
}

} // namespace

std::shared_ptr<ui::View> buildDisplaySettingsView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblDisplayTitle", "Display");
    // Labels beside a pop-up start 4 points lower than it, which puts both on one centre line: 76
    // + 20 / 2 and 72 + 28 / 2 are both 86. The other panes use the same offset.
    l.label(pane, "lblDisplayResolution", "Display resolution", 76, 20, margin, controlX - margin - 8);
    l.popup(pane, "displayResolutionPopup", 72);
    l.label(pane, "lblStreamingMode", "Streaming mode", 124, 20, margin, controlX - margin - 8);
    auto responsive = std::make_shared<ui::Button>(ui::Rect{}, ui::Button::Type::radio);
    responsive->setTitle("Best responsiveness");
    l.control(pane, responsive, "bestResponsivenessRadioButton", 122, 22);
    auto quality = std::make_shared<ui::Button>(ui::Rect{}, ui::Button::Type::radio);
    quality->setTitle("Best quality");
    l.control(pane, quality, "bestQualityRadioButton", 150, 22);

    // Placed by a direct frame, without the helper. It spans y 220 to 324, so its top is 520 - 324
    // = 196 points below the pane's top, 24 below the last radio button. Its width is 524 - 48 +
    // 16 = 492.
    auto box = std::make_shared<ui::Box>(ui::Rect{{margin - 8, paneHeight - 300}, {paneWidth - 2 * margin + 16, 104}});
    box->setIdentifier("highDpiModeBox");
    box->setAutoresizingMask(ui::autoresizeMinYMargin | ui::autoresizeWidth);
    box->setCornerRadius(8);
    box->setBorderColor(ui::Color{0.5, 0.5, 0.5, 0.35});
    box->setBorderWidth(1);
    pane.addSubview(box);
    l.label(*box, "lblHighDpiTitle", "High DPI mode", 14, 20, 8, 0, ui::Font::boldSystemFont(13));
    // Positions count from the box's own top here, as the box is the container. The given width of
    // 492 - 8 - 80 = 404 ends the text at x = 412, short of the switch that starts at 492 - 72 =
    // 420.
    l.label(
        *box,
        "lblHighDpiDescription",
        "Streams the remote display at the full pixel density of a high-resolution screen. It takes more "
        "bandwidth and a larger remote display.",
        40,
        52,
        8,
        box->frame().size.width - 8 - 80);
    l.control(*box, std::make_shared<ui::Switch>(), "highDpiModeSwitch", 12, 26, box->frame().size.width - 72, 56);
    return l.pane();
}

std::shared_ptr<ui::View> buildRegionalSettingsView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblLanguageAndRegion", "Language & Region");
    l.heading(pane, "lblSessionTitle", "Remote session", 64);
    // Two lines of text fit in the 36 points, which end at 124, above the locale row at 136.
    l.label(
        pane,
        "lblSessionDescription",
        "These settings apply to the remote session only; a change takes effect at once.",
        88,
        36);
    l.label(pane, "lblLocaleTitle", "Locale", 140, 20, margin, controlX - margin - 8);
    // Left empty, like the two pop-ups below: the choices depend on what the viewer's delegate
    // supports and are known only at run time.
    l.popup(pane, "popupLocaleBtn", 136);
    l.label(pane, "lblLocaleDescription", "How dates, times and numbers are written.", 164, 18);
    l.label(pane, "lblTimeZoneTitle", "Time zone", 210, 20, margin, controlX - margin - 8);
    l.popup(pane, "popupTimeZoneBtn", 206);
    l.label(pane, "lblInputMethodTitle", "Input method", 260, 20, margin, controlX - margin - 8);
    l.popup(pane, "popupInputMethodBtn", 256);
    l.label(pane, "lblInputMethodDescription", "The keyboard layout the remote session uses.", 284, 18);
    return l.pane();
}

std::shared_ptr<ui::View> buildAudioVideoView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblAudioVideoTitle", "Audio & Video");
    // The width of 360 ends the label at x = 384, well before the switch at 444.
    l.label(pane, "lblEnableMicrophone", "Use the microphone in the session", 78, 20, margin, 360);
    l.toggle(pane, "microphoneSwitch", 74);
    l.heading(pane, "lblVideoTitle", "Video", 124);
    l.label(pane, "lblEnableWebcam", "Use a webcam in the session", 156, 20, margin, 360);
    l.toggle(pane, "webcamSwitch", 152);
    l.label(pane, "lblActiveWebcam", "Webcam", 200, 20, margin, controlX - margin - 8);
    l.popup(pane, "videoDevicesPopupButton", 196);
    l.heading(pane, "lblRemeberAVSettingsTitle", "Remember settings", 256);
    l.label(
        pane,
        "lblRemeberAVSettingsDescription",
        "Start the next sessions with these microphone and webcam settings",
        286,
        36,
        margin,
        380);
    l.toggle(pane, "switchRemeberAVSettings", 290);
    return l.pane();
}

std::shared_ptr<ui::View> buildKeyboardSelectionView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblKeyboardAndMouseTitle", "Keyboard & Mouse");
    l.heading(pane, "lblKeyboardTitle", "Keyboard", 64);
    // The keys of a Linux keyboard: Super where a Mac has Command, Alt where it has Option. Alt kept local types
    // the characters the layout gives it, as Option does.
    l.label(pane, "lblCommand", "Super key sends", 100, 20, margin, controlX - margin - 8);
    auto command = l.popup(pane, "popupCommandKey", 96);
    // Tag 1 stands for the mode being enabled and 0 for it being disabled, as
    // updatePopupButtonState expects. Keep exactly these two tags in both pop-ups: the controller
    // finds the previous item after a failure as 1 - tag.
    command->addItem(taggedItem("Control", 1));
    command->addItem(taggedItem("Windows key", 0));
    l.label(pane, "lblOption", "Alt key sends", 140, 20, margin, controlX - margin - 8);
    auto option = l.popup(pane, "popupOptionKey", 136);
    option->addItem(taggedItem("Alt", 1));
    option->addItem(taggedItem("The characters it types", 0));
    l.heading(pane, "lblMouseTitle", "Mouse", 196);
    l.label(pane, "lblEnableRelativeMouseTitle", "Relative mouse mode", 230, 20, margin, 360);
    l.toggle(pane, "relativeMouseSwitch", 226);
    l.label(
        pane,
        "lblEnableRelativeMouseDescription",
        "Sends the pointer's movements instead of its position, as games and 3D applications expect.",
        256,
        36,
        margin,
        400);
    // Names a key combination as plain text only; nothing here binds it, so the text has to follow
    // whatever the viewer really listens for.
    l.label(
        pane,
        "lblEnableRelativeMouseShortcutDescription",
        "Press Ctrl + Shift + F8 to leave relative mouse mode.",
        298,
        18);
    return l.pane();
}

std::shared_ptr<ui::View> buildGeneralSettingsView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblGeneralTitle", "General");
    l.label(
        pane,
        "lblAppearance",
        "The client's windows follow the light or dark appearance of your desktop. Change it in the system "
        "settings.",
        72,
        36);
    // Sits 4 points below the text, which ends at 72 + 36 = 108.
    l.link(pane, "btnAppearance", "Open Appearance Settings\u2026", 112);
    return l.pane();
}

std::shared_ptr<ui::View> buildAccessibilitySettingsView() {
    PaneLayout l;
    auto &pane = *l.pane();
    l.title(pane, "lblAccessibilityTitle", "Accessibility");
    // The three groups repeat at a step of 92 points: a heading, its description 24 below and its
    // link 46 below, so 68, 92 and 114 here. A further group would start at 344.
    l.heading(pane, "lblKeyboardAccessTitle", "Keyboard access", 68);
    l.label(pane, "lblKeyboardAccessDescription", "Move the focus between all controls with the Tab key.", 92, 18);
    l.link(pane, "btnKeyboardAccess", "Open Keyboard Settings\u2026", 114);
    l.heading(pane, "lblVoiceOverTitle", "Screen reader", 160);
    l.label(pane, "lblVoiceOverDescription", "Have the screen's contents spoken aloud.", 184, 18);
    l.link(pane, "btnVoiceOver", "Open Screen Reader Settings\u2026", 206);
    l.heading(pane, "lblOtherAccessibilityTitle", "Other options", 252);
    l.label(
        pane,
        "lblOtherAccessibilityDescription",
        "Zoom, contrast, pointer size and the other accessibility settings.",
        276,
        18);
    l.link(pane, "btnAccessibilitySettings", "Open Accessibility Settings\u2026", 298);
    return l.pane();
}

} // namespace viewer::nib
