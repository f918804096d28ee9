#pragma once

#include "platform/ui/View.h"

namespace platform::ui {

// A plain container with an optional fill and corner radius. Main thread only.
class Box : public View {
public:
    using View::View;

    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    [[nodiscard]] std::string_view kind() const override { return "Box"; }

private:
    double cornerRadius_ = 0;
};

} // namespace platform::ui
