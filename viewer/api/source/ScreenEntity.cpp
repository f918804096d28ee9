#include "viewer/ScreenEntity.h"

#include "platform/foundation/JsonCoding.h"

#include <vector>

namespace viewer {

std::string ScreenEntity::description() const {
    try {
        return platform::foundation::encodeJson(*this);
    } catch (const std::exception &) {
        return "<description.failed!>";
    }
}

const ScreenEntity &ScreenEntity::empty() {
    static const ScreenEntity entity{"Empty", {}, false, protocols::ScreenRotation::Degree0, 1.0};
    return entity;
}

} // namespace viewer

namespace {

struct CodedScreen {
    std::string screenName;
    std::vector<std::vector<double>> screenFrame;
    bool screenIsPrimary = false;
    protocols::ScreenRotation screenRotation = protocols::ScreenRotation::Degree0;
    double screenScalingFactor = 1.0;
    template <class Fields> void fields(Fields &f) {
        f("screenName", screenName);
        f("screenFrame", screenFrame);
        f("screenIsPrimary", screenIsPrimary);
        f("screenRotation", screenRotation);
        f("screenScalingFactor", screenScalingFactor);
    }
};

} // namespace

namespace platform::foundation {

Value CodingTraits<viewer::ScreenEntity>::encode(const viewer::ScreenEntity &v) {
    const auto &r = v.screenFrame;
    CodedScreen coded{
        v.screenName,
        {{r.origin.x, r.origin.y}, {r.size.width, r.size.height}},
        v.screenIsPrimary,
        v.screenRotation,
        v.screenScalingFactor};
    return CodingTraits<CodedScreen>::encode(coded);
}

viewer::ScreenEntity CodingTraits<viewer::ScreenEntity>::decode(const Value &v, const DecodingContext &c) {
    CodedScreen coded = CodingTraits<CodedScreen>::decode(v, c);
    const auto &f = coded.screenFrame;
    if (f.size() != 2 || f[0].size() != 2 || f[1].size() != 2) {
        DecodingContext(c, "screenFrame").dataCorrupted("a frame is [[x, y], [width, height]]");
    }
    return viewer::ScreenEntity{
        std::move(coded.screenName),
        {{f[0][0], f[0][1]}, {f[1][0], f[1][1]}},
        coded.screenIsPrimary,
        coded.screenRotation,
        coded.screenScalingFactor};
}

} // namespace platform::foundation
