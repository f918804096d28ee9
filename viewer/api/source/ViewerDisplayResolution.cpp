#include "viewer/ViewerDisplayResolution.h"

#include <cstdio>

namespace viewer {

namespace {

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

} // namespace

std::string ViewerDisplayResolution::description() const {
    std::string size = size_ ? "(" + number(size_->width) + ", " + number(size_->height) + ")" : "(nil)";
    return "{name: " + name_ + ", tag: " + std::to_string(tag_) + ", size:" + size + "}";
}

const std::shared_ptr<const ViewerDisplayResolution> &ViewerDisplayResolution::AdaptiveDisplayResolution() {
    static const std::shared_ptr<const ViewerDisplayResolution> adaptive =
        std::make_shared<const ViewerDisplayResolution>("Adapt automatically", 0, std::nullopt);
    return adaptive;
}

const std::vector<ViewerDisplayResolution::Size> &ViewerDisplayResolution::staticProfiles() {
    static const std::vector<Size> profiles = {
        {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1600}, {3840, 2160}, {4096, 2160}};
    return profiles;
}

} // namespace viewer

namespace {

// The coded shape; the class keeps its fields immutable.
struct CodedResolution {
    std::string Name;
    std::int64_t Tag = 0;
    std::optional<std::vector<double>> Size;
    template <class Fields> void fields(Fields &f) {
        f("Name", Name);
        f("Tag", Tag);
        f("Size", Size);
    }
};

} // namespace

namespace platform::foundation {

Value CodingTraits<viewer::ViewerDisplayResolution>::encode(const viewer::ViewerDisplayResolution &v) {
    Value out = Value::emptyObject();
    out.set("Name", Value(v.name()));
    out.set("Tag", Value(v.tag()));
    if (v.size()) {
        out.set("Size", Value(Value::Array{Value(v.size()->width), Value(v.size()->height)}));
    } else {
        out.set("Size", Value());
    }
    return out;
}

viewer::ViewerDisplayResolution
CodingTraits<viewer::ViewerDisplayResolution>::decode(const Value &v, const DecodingContext &c) {
    CodedResolution coded = CodingTraits<CodedResolution>::decode(v, c);
    std::optional<viewer::ViewerDisplayResolution::Size> size;
    if (coded.Size) {
        if (coded.Size->size() != 2) {
            DecodingContext(c, "Size").dataCorrupted("a size is two numbers, width and height");
        }
        size = viewer::ViewerDisplayResolution::Size{(*coded.Size)[0], (*coded.Size)[1]};
    }
    return viewer::ViewerDisplayResolution(std::move(coded.Name), coded.Tag, size);
}

} // namespace platform::foundation
