#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

// A plain container with an optional fill, border and corner radius. Main thread only.
class Box : public View {
public:
    using View::View;

    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    [[nodiscard]] std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color);
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);

    [[nodiscard]] std::string_view kind() const override { return "Box"; }

private:
    double cornerRadius_ = 0;
    std::optional<Color> borderColor_;
    double borderWidth_ = 0;
};

} // namespace platform::ui
