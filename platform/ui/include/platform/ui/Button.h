#pragma once

#include "platform/ui/Control.h"

#include <string>

namespace platform::ui {

enum class ControlState : int { mixed = -1, off = 0, on = 1 };

// A push button, toggle, check box or radio button. Main thread only.
class Button : public Control {
public:
    enum class Type { momentaryPush, toggle, checkbox, radio };
    enum class ImagePosition : int {
        noImage = 0,
        imageOnly = 1,
        imageLeft = 2,
        imageRight = 3,
        imageBelow = 4,
        imageAbove = 5,
        imageOverlaps = 6
    };

    explicit Button(Rect frame = {}, Type type = Type::momentaryPush);

    [[nodiscard]] static std::shared_ptr<Button> push(std::string title, Rect frame = {});
    [[nodiscard]] static std::shared_ptr<Button> checkbox(std::string title, Rect frame = {});

    [[nodiscard]] Type buttonType() const { return type_; }
    [[nodiscard]] virtual const std::string &title() const { return title_; }
    virtual void setTitle(std::string title);
    [[nodiscard]] ControlState state() const { return state_; }
    virtual void setState(ControlState state);
    [[nodiscard]] const std::string &imageName() const { return imageName_; }
    virtual void setImageName(std::string name);
    [[nodiscard]] const std::string &alternateImageName() const { return alternateImageName_; }
    virtual void setAlternateImageName(std::string name);
    // The fill of the button's bezel; none for the look's own.
    [[nodiscard]] std::optional<Color> bezelColor() const { return bezelColor_; }
    void setBezelColor(std::optional<Color> color);
    [[nodiscard]] ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);
    // The name of an appearance forced on this button ("aqua" for the light one), empty for the system's.
    [[nodiscard]] const std::string &appearanceName() const { return appearanceName_; }
    void setAppearanceName(std::string name) { appearanceName_ = std::move(name); }
    // Without a border the bezel is not drawn at all (the view's own background shows).
    [[nodiscard]] bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    // Where the title sits across the button.
    [[nodiscard]] TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    // The colour of the title; none for the look's own.
    [[nodiscard]] std::optional<Color> contentTintColor() const { return contentTintColor_; }
    void setContentTintColor(std::optional<Color> color);
    // Whether the title is drawn as a link (underlined, link colour, no bezel).
    [[nodiscard]] bool isLinkStyle() const { return linkStyle_; }
    void setLinkStyle(bool link);

    // A click by the user on an enabled button: a check box or toggle flips its state, a radio turns on; then the
    // action is sent. Nothing happens on a disabled button.
    virtual void performClick();

    [[nodiscard]] std::string_view kind() const override;

private:
    Type type_;
    std::string title_;
    ControlState state_ = ControlState::off;
    std::string imageName_;
    std::string alternateImageName_;
    ImagePosition imagePosition_ = ImagePosition::noImage;
    std::string appearanceName_;
    bool linkStyle_ = false;
    bool bordered_ = true;
    TextAlignment alignment_ = TextAlignment::center;
    std::optional<Color> bezelColor_;
    std::optional<Color> contentTintColor_;
};

} // namespace platform::ui
