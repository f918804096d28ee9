#pragma once

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// A display resolution the user can pick: what the user sees, its place in the viewer's list (0 for the
// automatic one) and its size, absent for the automatic one. Immutable; held by shared pointer.
class ViewerDisplayResolution {
public:
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size &, const Size &) = default;
    };

    ViewerDisplayResolution(std::string name, std::int64_t tag, std::optional<Size> size)
        : name_(std::move(name)), tag_(tag), size_(size) {}

    [[nodiscard]] const std::string &name() const { return name_; }
    [[nodiscard]] std::int64_t tag() const { return tag_; }
    [[nodiscard]] const std::optional<Size> &size() const { return size_; }
    [[nodiscard]] bool isAdaptive() const { return !size_; }

    // "{name: <name>, tag: <tag>, size:(<w>, <h>)}", or "(nil)" for an absent size.
    [[nodiscard]] std::string description() const;

    // "Adapt automatically", tag 0, no size: one object for the process, made on first use.
    [[nodiscard]] static const std::shared_ptr<const ViewerDisplayResolution> &AdaptiveDisplayResolution();
    // The standard sizes the settings offer, smallest first: 800 x 600 to 4096 x 2160.
    [[nodiscard]] static const std::vector<Size> &staticProfiles();
    // 1024 x 768, the size a new streaming window starts with.
    [[nodiscard]] static Size defaultStaticProfile() { return {1024, 768}; }
    // The smallest of the standard sizes, 800 x 600: a streaming window's least content size, and the least size of
    // a remote display the viewer asks for (a smaller window shows it scrolled).
    [[nodiscard]] static Size minimumProfile() { return staticProfiles().front(); }

private:
    std::string name_;
    std::int64_t tag_;
    std::optional<Size> size_;
};

} // namespace viewer

// An object with "Name", "Tag" and "Size" (null or [width, height]); encoding writes all three keys.
// Decoding requires "Name" and "Tag"; a missing or null "Size" gives no size.
template <> struct platform::foundation::CodingTraits<viewer::ViewerDisplayResolution> {
    static Value encode(const viewer::ViewerDisplayResolution &v);
    static viewer::ViewerDisplayResolution decode(const Value &v, const DecodingContext &c);
};
