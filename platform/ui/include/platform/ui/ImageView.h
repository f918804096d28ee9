#pragma once

#include "platform/ui/View.h"

#include <memory>

#include <filesystem>
#include <string>

namespace platform::ui {

class Image;

// Shows an image resource of the main bundle, by name (a PNG "<name>.png"), or the image file it is given (the
// resources of a folder other than the main bundle's). Main thread only.
class ImageView : public View {
public:
    using View::View;

    [[nodiscard]] const std::string &imageName() const { return imageName_; }
    void setImageName(std::string name);
    // When not empty, shown instead of the named resource.
    [[nodiscard]] const std::filesystem::path &imageFile() const { return imageFile_; }
    void setImageFile(std::filesystem::path file);
    // Decoded pixels; when set, shown instead of the file and the named resource.
    [[nodiscard]] const std::shared_ptr<const Image> &image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    // The corners of the shown image are rounded by this radius.
    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    [[nodiscard]] std::string_view kind() const override { return "ImageView"; }

private:
    std::string imageName_;
    std::filesystem::path imageFile_;
    std::shared_ptr<const Image> image_;
    double cornerRadius_ = 0;
};

} // namespace platform::ui
