#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

// The application's own push or toggle button, drawn by layers: a rounded bordered background whose colours
// follow the on/off state, an optional glow, a title layer, and icons that are one-colour silhouettes of the
// button's images. Its look is set by named properties; it tracks the mouse itself. Main thread only.
class FlatButton final : public platform::ui::Button {
public:
    // One layer of the button's drawing. Colour properties are animated; the model keeps the animations.
    struct Layer {
        struct Animation {
            std::string keyPath;
            std::optional<platform::ui::Color> from;
            platform::ui::Color to;
            double duration = 0;
        };
        std::optional<platform::ui::Color> backgroundColor;
        std::optional<platform::ui::Color> borderColor;
        platform::ui::Color shadowColor = platform::ui::Color::clear();
        double cornerRadius = 0;
        double borderWidth = 0;
        double shadowRadius = 0;
        float shadowOpacity = 0;
        platform::ui::Rect frame;
        bool masksToBounds = false;
        double contentsScale = 1;
        // Text layers: the string, its font size and colour.
        std::string string;
        double fontSize = 0;
        std::optional<platform::ui::Color> foregroundColor;
        // Icon layers: the image whose alpha cuts the layer.
        std::string maskImage;
        std::map<std::string, Animation> animations;
    };

    explicit FlatButton(platform::ui::Rect frame = {});

    // The configurable properties, by the names the layouts use.
    [[nodiscard]] bool momentary() const { return momentary_; }
    void setMomentary(bool momentary);
    double onAnimationDuration = 0;
    double offAnimationDuration = 0.1;
    [[nodiscard]] double glowRadius() const { return glowRadius_; }
    void setGlowRadius(double radius);
    [[nodiscard]] float glowOpacity() const { return glowOpacity_; }
    void setGlowOpacity(float opacity);
    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    enum class ColorRole { border, activeBorder, button, activeButton, icon, activeIcon, text, activeText };
    [[nodiscard]] platform::ui::Color color(ColorRole role) const { return colors_.at(role); }
    void setColor(ColorRole role, platform::ui::Color color);

    // Sets a configurable property by its layout name ("momentary", "glowRadius", "borderColor", ...); false for
    // an unknown name or a value of the wrong kind.
    bool setProperty(const std::string &name, const std::variant<bool, double, platform::ui::Color> &value);

    void setTitle(std::string title) override;
    void setFont(std::optional<platform::ui::Font> font) override;
    void setImageName(std::string name) override;
    void setAlternateImageName(std::string name) override;
    void setEnabled(bool enabled) override;

    // A whole click at once (a press and its release: the back end's click, or Space or Return on the focused
    // button): a non-momentary button turns over, then the action is sent. Nothing happens while disabled.
    void performClick() override;
    [[nodiscard]] platform::ui::View *hitTest(platform::ui::Point point) override;
    void mouseDown(const platform::ui::MouseEvent &event) override;
    void mouseUp(const platform::ui::MouseEvent &event) override;
    void mouseEntered(const platform::ui::MouseEvent &event) override;
    void mouseExited(const platform::ui::MouseEvent &event) override;
    // The window's backing scale changed.
    void viewDidChangeBackingProperties(double backingScaleFactor);
    void layout() { positionTitleAndImage(); }

    [[nodiscard]] bool isMouseDown() const { return mouseDown_; }
    [[nodiscard]] const Layer &buttonLayer() const { return layer_; }
    [[nodiscard]] const Layer &containerLayer() const { return containerLayer_; }
    [[nodiscard]] const Layer &iconLayer() const { return iconLayer_; }
    [[nodiscard]] const Layer &alternateIconLayer() const { return alternateIconLayer_; }
    [[nodiscard]] const Layer &titleLayer() const { return titleLayer_; }

    // How titles and images are measured (back ends install the toolkit's; the default estimates titles from
    // the font size and reads image sizes from the PNG resources of the main bundle).
    using TextMeasurer = std::function<platform::ui::Size(const std::string &, const platform::ui::Font &)>;
    using ImageMeasurer = std::function<std::optional<platform::ui::Size>(const std::string &)>;
    static void setMeasurers(TextMeasurer text, ImageMeasurer image);

    [[nodiscard]] std::string_view kind() const override { return "FlatButton"; }

protected:
    void frameDidChange() override { positionTitleAndImage(); }

private:
    void setup();
    void setupTitle();
    void positionTitleAndImage();
    void setupImage();
    void removeAnimations();
    void animateColor(bool on);
    static void animate(Layer &layer, const std::string &keyPath, platform::ui::Color target, double duration);
    void toggleState();

    Layer layer_;
    Layer containerLayer_;
    Layer iconLayer_;
    Layer alternateIconLayer_;
    Layer titleLayer_;
    bool mouseDown_ = false;
    bool momentary_ = true;
    double glowRadius_ = 0;
    float glowOpacity_ = 0;
    double cornerRadius_ = 4;
    double borderWidth_ = 1;
    std::map<ColorRole, platform::ui::Color> colors_;
};

} // namespace app
