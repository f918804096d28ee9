#pragma once

#include "platform/mivo/DisplayHead.h"

#include <optional>
#include <vector>

namespace platform::mivo {

// The heads of a display, in the order the server keeps them (a mapping names a head by its place here).
class DisplayLayout {
public:
    // None for more than 16 heads.
    [[nodiscard]] static std::optional<DisplayLayout> create(std::vector<DisplayHead> heads);

    DisplayLayout() = default;

    [[nodiscard]] const std::vector<DisplayHead> &heads() const { return heads_; }

    friend bool operator==(const DisplayLayout &, const DisplayLayout &) = default;

private:
    explicit DisplayLayout(std::vector<DisplayHead> heads) : heads_(std::move(heads)) {}
    std::vector<DisplayHead> heads_;
};

} // namespace platform::mivo
