#pragma once

#include "platform/ui/View.h"

#include <string>

namespace platform::ui {

// Shows an image resource of the main bundle, by name (a PNG "<name>.png"). Main thread only.
class ImageView : public View {
public:
    using View::View;

    [[nodiscard]] const std::string &imageName() const { return imageName_; }
    void setImageName(std::string name);

    [[nodiscard]] std::string_view kind() const override { return "ImageView"; }

private:
    std::string imageName_;
};

} // namespace platform::ui
