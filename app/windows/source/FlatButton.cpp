/*
 * Draws a push button from its own layers, with a title, an icon, an optional alternate icon, a
 * border and a glow, and recolours them as its state changes. Changing the title, font or image
 * measures the content again and ends in positionTitleAndImage, which places the layers. Changing
 * a colour, the glow or the state ends in animateColor, which picks the normal or active set of
 * colours and records animations on the layers. Mouse events turn the state over on press, turn it
 * back if the pointer leaves, and send the action on release. The two measuring functions are
 * shared by all buttons and guarded by one mutex.
 */
#include "app/windows/FlatButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ResourceError.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace app {

namespace ui = platform::ui;

namespace {

// Halves away from zero.
double R(double x) {
    // 2.5 becomes 3 and -2.5 becomes -3; negative values occur when title and icon are larger than
    // the button.
    return std::round(x);
}

// Width and height from a PNG file's header.
std::optional<ui::Size> pngSize(const std::string &name) {
    auto bundle = platform::foundation::Bundle::main();
    if (!bundle) {
        return std::nullopt;
    }
    std::string file;
    try {
        file = bundle->contentsOfResource(name, "png");
    } catch (const platform::foundation::ResourceError &) {
        return std::nullopt;
    }
    unsigned char header[24] = {};
    // Tested before the copy, which would otherwise read past the end of a shorter file.
    if (file.size() < sizeof header) {
        return std::nullopt;
    }
    std::copy_n(file.begin(), sizeof header, header);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, header)) {
        return std::nullopt;
    }
    // PNG stores its numbers with the highest byte first, so the bytes 0, 0, 1, 0 give 256. The
    // casts come before the shifts because a byte of 0x80 or more, shifted by 24 as a signed int,
    // would not fit.
    auto be32 = [&](int at) {
        return (static_cast<unsigned>(header[at]) << 24) | (static_cast<unsigned>(header[at + 1]) << 16) |
               (static_cast<unsigned>(header[at + 2]) << 8) | header[at + 3];
    };
    // The signature takes 8 bytes and the first chunk's length and type another 8, so the width
    // starts at 16 and the height at 20.
    return ui::Size{static_cast<double>(be32(16)), static_cast<double>(be32(20))};
}

// Guards both function objects below, since setMeasurers can replace them while a button is
// copying one.
std::mutex measurersMutex;
FlatButton::TextMeasurer textMeasurer = [](const std::string &text, const ui::Font &font) {
    std::size_t characters = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have 10 as their top bits and are skipped, so a two-byte letter
        // counts once.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return ui::Size{std::ceil(static_cast<double>(characters) * font.pointSize * 0.6), std::ceil(font.pointSize * 1.2)};
};
FlatButton::ImageMeasurer imageMeasurer = pngSize;

} // namespace

// An empty function leaves the current one in place, so either can be replaced alone. Buttons
// already laid out keep their positions until something makes them measure again.
void FlatButton::setMeasurers(TextMeasurer text, ImageMeasurer image) {
    std::lock_guard lock(measurersMutex);
    if (text) {
        textMeasurer = std::move(text);
    }
    if (image) {
        imageMeasurer = std::move(image);
    }
}

// Gives a colour to every role that animateColor looks up, then prepares the layers.
FlatButton::FlatButton(ui::Rect frame) : Button(frame, Type::momentaryPush) {
    colors_ = {
        {ColorRole::border, ui::Color::darkGray()},
        {ColorRole::activeBorder, ui::Color::white()},
        {ColorRole::button, ui::Color::white()},
        {ColorRole::activeButton, ui::Color::white()},
        {ColorRole::icon, ui::Color::gray()},
        {ColorRole::activeIcon, ui::Color::black()},
        {ColorRole::text, ui::Color::gray()},
        {ColorRole::activeText, ui::Color::gray()}};
    setup();
}

// Puts the layers into their starting state. The outer layers don't clip, which leaves room for
// the glow beyond the edge, while the icon layers clip to their bounds. The container takes the
// frame's size as it is now.
void FlatButton::setup() {
    layer_.masksToBounds = false;
    containerLayer_.masksToBounds = false;
    layer_.cornerRadius = 4;
    layer_.borderWidth = 1;
    iconLayer_.masksToBounds = true;
    alternateIconLayer_.masksToBounds = true;
    containerLayer_.shadowColor = ui::Color::clear();
    containerLayer_.frame = {{0, 0}, frame().size};
    setupTitle();
    setupImage();
}

// Copies title and font size into the layer and lays everything out again. Without a font there is
// nothing to measure with, so the layer is left as it was.
void FlatButton::setupTitle() {
    if (!font()) {
        return;
    }
    titleLayer_.string = title();
    titleLayer_.fontSize = font()->pointSize;
    positionTitleAndImage();
}

void FlatButton::setupImage() {
    if (imageName().empty()) {
        return;
    }
    ImageMeasurer measure;
    {
        // The lock covers just the copy. positionTitleAndImage takes the same mutex, which isn't
        // recursive, so holding it to the end of this method would block forever; it also keeps
        // file reading outside the lock.
        std::lock_guard lock(measurersMutex);
        measure = imageMeasurer;
    }
    auto size = measure(imageName()).value_or(ui::Size{});
    iconLayer_.frame = {{0, 0}, size};
    // The image serves as a mask, so the icon's visible colour is the layer's background colour,
    // which animateColor sets.
    iconLayer_.maskImage = imageName();
    if (!alternateImageName().empty()) {
        auto alternate = measure(alternateImageName()).value_or(ui::Size{});
        alternateIconLayer_.frame = {{0, 0}, alternate};
        alternateIconLayer_.maskImage = alternateImageName();
    }
    positionTitleAndImage();
}

// Places icon and title for the current image position and signals that the layers changed. It
// relies on the icon size that setupImage left in the frame; with no font the title counts as zero
// by zero.
void FlatButton::positionTitleAndImage() {
    TextMeasurer measure;
    {
        std::lock_guard lock(measurersMutex);
        measure = textMeasurer;
    }
    ui::Size T = font() ? measure(title(), *font()) : ui::Size{};
    ui::Rect I = iconLayer_.frame;
    ui::Size B = frame().size;
    // The free space is split in three, giving a margin for the icon. In a 100 by 40 button with a
    // 40 by 16 title and a 20 by 20 icon, h is 40 / 3 rounded to 13 and v is 4 / 3 rounded to 1.
    double h = R((B.width - (T.width + I.size.width)) / 3);
    double v = R((B.height - (T.height + I.size.height)) / 3);
    ui::Point icon = I.origin;
    ui::Point text;
    // With those sizes imageLeft puts the icon at (13, 10) and the title at (54, 12), while
    // imageRight puts them at (67, 10) and (2, 12). The title keeps a fixed gap to its edge and
    // only the icon uses h or v. y grows downward, as imageBelow gives the icon the larger y.
    switch (imagePosition()) {
        case ImagePosition::imageLeft:
            icon = {h, R((B.height - I.size.height) / 2)};
            text = {B.width - T.width - 6, R((B.height - T.height) / 2)};
            break;
        case ImagePosition::imageRight:
            icon = {B.width - I.size.width - h, R((B.height - I.size.height) / 2)};
            text = {2, R((B.height - T.height) / 2)};
            break;
        case ImagePosition::imageBelow:
            icon = {R((B.width - I.size.width) / 2), B.height - v - I.size.height};
            text = {R((B.width - T.width) / 2), 2};
            break;
        case ImagePosition::imageAbove:
            icon = {R((B.width - I.size.width) / 2), v};
            text = {R((B.width - T.width) / 2), B.height - T.height - 2};
            break;
        default:
            // In the remaining positions the title is centred and the icon keeps its origin.
            text = {R((B.width - T.width) / 2), R((B.height - T.height) / 2)};
            break;
    }
    iconLayer_.frame = {icon, I.size};
    alternateIconLayer_.frame = {icon, I.size};
    titleLayer_.frame = {text, T};
    changed(ui::Property::layers);
}

void FlatButton::removeAnimations() {
    layer_.animations.clear();
    containerLayer_.animations.clear();
}

// Records a change from the layer's present colour to the target and stores the target at once, so
// the next call starts from there. A key path other than the two tested is treated as the shadow
// colour, which is handled apart because it isn't optional.
void FlatButton::animate(Layer &layer, const std::string &keyPath, ui::Color target, double duration) {
    std::optional<ui::Color> *property = nullptr;
    if (keyPath == "backgroundColor") {
        property = &layer.backgroundColor;
    } else if (keyPath == "borderColor") {
        property = &layer.borderColor;
    }
    std::optional<ui::Color> current = property ? *property : std::optional<ui::Color>(layer.shadowColor);
    // An unchanged colour gets no animation. A colour that was never set differs from every
    // target, so its first change is recorded.
    if (current == target) {
        return;
    }
    layer.animations[keyPath] = Layer::Animation{keyPath, current, target, duration};
    if (property) {
        *property = target;
    } else {
        layer.shadowColor = target;
    }
}

// Brings all colours in line with the given state. Setters call it with the current state to show
// a new setting, and toggleState calls it after the state has turned.
void FlatButton::animateColor(bool on) {
    removeAnimations();
    double duration = on ? onAnimationDuration : offAnimationDuration;
    ui::Color background = colors_[on ? ColorRole::activeButton : ColorRole::button];
    ui::Color titleColor = colors_[on ? ColorRole::activeText : ColorRole::text];
    ui::Color iconColor = colors_[on ? ColorRole::activeIcon : ColorRole::icon];
    ui::Color border = colors_[on ? ColorRole::activeBorder : ColorRole::border];
    animate(layer_, "backgroundColor", background, duration);
    animate(layer_, "borderColor", border, duration);
    titleLayer_.foregroundColor = titleColor;
    // With two images the icons cross-fade: one goes to clear while the other takes its colour.
    // With a single image the same icon just changes colour.
    if (!alternateImageName().empty()) {
        animate(iconLayer_, "backgroundColor", on ? ui::Color::clear() : colors_[ColorRole::icon], duration);
        animate(
            alternateIconLayer_, "backgroundColor", on ? colors_[ColorRole::activeIcon] : ui::Color::clear(), duration);
    } else {
        animate(iconLayer_, "backgroundColor", iconColor, duration);
    }
    // A glow needs both a radius and an opacity above zero; otherwise the shadow colour isn't
    // touched.
    if (glowRadius_ > 0 && glowOpacity_ > 0) {
        animate(containerLayer_, "shadowColor", on ? colors_[ColorRole::activeIcon] : ui::Color::clear(), duration);
    }
    changed(ui::Property::layers);
}

void FlatButton::setMomentary(bool momentary) {
    momentary_ = momentary;
    animateColor(state() == ui::ControlState::on);
}

void FlatButton::setGlowRadius(double radius) {
    glowRadius_ = radius;
    containerLayer_.shadowRadius = radius;
    animateColor(state() == ui::ControlState::on);
}

void FlatButton::setGlowOpacity(float opacity) {
    glowOpacity_ = opacity;
    containerLayer_.shadowOpacity = opacity;
    animateColor(state() == ui::ControlState::on);
}

void FlatButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    layer_.cornerRadius = radius;
    changed(ui::Property::layers);
}

void FlatButton::setBorderWidth(double width) {
    borderWidth_ = width;
    layer_.borderWidth = width;
    changed(ui::Property::layers);
}

void FlatButton::setColor(ColorRole role, ui::Color color) {
    colors_[role] = color;
    animateColor(state() == ui::ControlState::on);
}

// Sets a property by name and tells whether it was accepted. The name decides the type expected,
// so "momentary" with a number or "iconColor" with a bool returns false and changes nothing.
bool FlatButton::setProperty(const std::string &name, const std::variant<bool, double, ui::Color> &value) {
    static const std::map<std::string, ColorRole> colorNames = {
        {"borderColor", ColorRole::border},
        {"activeBorderColor", ColorRole::activeBorder},
        {"buttonColor", ColorRole::button},
        {"activeButtonColor", ColorRole::activeButton},
        {"iconColor", ColorRole::icon},
        {"activeIconColor", ColorRole::activeIcon},
        {"textColor", ColorRole::text},
        {"activeTextColor", ColorRole::activeText}};
    if (auto found = colorNames.find(name); found != colorNames.end()) {
        if (const auto *c = std::get_if<ui::Color>(&value)) {
            setColor(found->second, *c);
            return true;
        }
        return false;
    }
    if (name == "momentary") {
        if (const auto *b = std::get_if<bool>(&value)) {
            setMomentary(*b);
            return true;
        }
        return false;
    }
    // The names still left all take a number, so any other type is refused before they are
    // compared.
    const auto *number = std::get_if<double>(&value);
    if (number == nullptr) {
        return false;
    }
    // The durations are only stored and apply from the next animation, while the other numbers go
    // through setters that update the layers.
    if (name == "onAnimationDuration") {
        onAnimationDuration = *number;
    } else if (name == "offAnimationDuration") {
        offAnimationDuration = *number;
    } else if (name == "glowRadius") {
        setGlowRadius(*number);
    } else if (name == "glowOpacity") {
        setGlowOpacity(static_cast<float>(*number));
    } else if (name == "cornerRadius") {
        setCornerRadius(*number);
    } else if (name == "borderWidth") {
        setBorderWidth(*number);
    } else {
        return false;
    }
    return true;
}

void FlatButton::setTitle(std::string title) {
    // The base stores the title first because setupTitle reads it back through title(); the font
    // and image setters follow the same order.
    Button::setTitle(std::move(title));
    setupTitle();
}

void FlatButton::setFont(std::optional<ui::Font> font) {
    Button::setFont(font);
    setupTitle();
}

void FlatButton::setImageName(std::string name) {
    Button::setImageName(std::move(name));
    setupImage();
}

void FlatButton::setAlternateImageName(std::string name) {
    Button::setAlternateImageName(std::move(name));
    setupImage();
}

// Half transparency marks the disabled button. Input is refused separately, in hitTest,
// performClick and mouseDown.
void FlatButton::setEnabled(bool enabled) {
    Button::setEnabled(enabled);
    setAlphaValue(enabled ? 1.0 : 0.5);
}

ui::View *FlatButton::hitTest(ui::Point point) {
    return isEnabled() ? Button::hitTest(point) : nullptr;
}

void FlatButton::toggleState() {
    setState(state() == ui::ControlState::on ? ui::ControlState::off : ui::ControlState::on);
    animateColor(state() == ui::ControlState::on);
}

// Acts as a whole click without mouse events, ending in the same state as a press and release
// would.
void FlatButton::performClick() {
    if (!isEnabled()) {
        return;
    }
    // The press turns the state over and a momentary button's release turns it back.
    if (!momentary_) {
        toggleState();
    }
    // Sent after the state has settled, here and in mouseUp, so a handler that reads state() gets
    // the final value.
    sendAction();
}

// The state turns on the press, not on the release, so the active colours appear while the button
// is held.
void FlatButton::mouseDown(const ui::MouseEvent &) {
    if (!isEnabled()) {
        return;
    }
    mouseDown_ = true;
    toggleState();
}

// Leaving while pressed undoes the turn and ends the press, so a later release finds mouseDown_
// false and sends no action.
void FlatButton::mouseExited(const ui::MouseEvent &) {
    if (mouseDown_) {
        toggleState();
        mouseDown_ = false;
    }
}

void FlatButton::mouseEntered(const ui::MouseEvent &) {
    if (mouseDown_) {
        toggleState();
    }
}

// A release counts only after a press on this button. A momentary button turns back here, while
// any other keeps the state the press gave it.
void FlatButton::mouseUp(const ui::MouseEvent &) {
    if (!mouseDown_) {
        return;
    }
    mouseDown_ = false;
    if (momentary_) {
        toggleState();
    }
    sendAction();
}

void FlatButton::viewDidChangeBackingProperties(double backingScaleFactor) {
    titleLayer_.contentsScale = backingScaleFactor;
    layer_.contentsScale = backingScaleFactor;
    iconLayer_.contentsScale = backingScaleFactor;
}

} // namespace app
