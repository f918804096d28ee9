#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

// A drop shadow under a view (the platform's layer shadow); the offset is in y-up points.
struct Shadow {
    Color color;
    double opacity = 1;
    Point offset;
    double radius = 0;
    friend bool operator==(const Shadow &, const Shadow &) = default;
};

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
    [[nodiscard]] const std::optional<Shadow> &shadow() const { return shadow_; }
    void setShadow(std::optional<Shadow> shadow);

    [[nodiscard]] std::string_view kind() const override { return "Box"; }

private:
    double cornerRadius_ = 0;
    std::optional<Color> borderColor_;
    double borderWidth_ = 0;
    std::optional<Shadow> shadow_;
};

} // namespace platform::ui
