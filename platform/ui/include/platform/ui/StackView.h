#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform::ui {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets &, const EdgeInsets &) = default;
};

// A row or a column of views: its subviews, in order, are its arranged views. A vertical stack lays them out from
// its top edge down, a horizontal one from its left edge on, each as wide (or tall) as the stack inside its insets;
// along the stack each keeps its own length (fill) or all take the longest one's (fill equally). Hidden views take
// no room. The stack lays itself out again whenever its size, its views or their visibility change. Main thread
// only.
class StackView : public View {
public:
    enum class Orientation { horizontal, vertical };
    enum class Distribution { fill, fillEqually };

    using View::View;

    [[nodiscard]] Orientation orientation() const { return orientation_; }
    void setOrientation(Orientation orientation);
    [[nodiscard]] Distribution distribution() const { return distribution_; }
    void setDistribution(Distribution distribution);
    [[nodiscard]] double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    [[nodiscard]] EdgeInsets edgeInsets() const { return edgeInsets_; }
    void setEdgeInsets(EdgeInsets insets);

    [[nodiscard]] const std::vector<std::shared_ptr<View>> &arrangedSubviews() const { return subviews(); }
    void addArrangedSubview(std::shared_ptr<View> view) { addSubview(std::move(view)); }
    // Sets the frames of the arranged views.
    void layout();

    [[nodiscard]] std::string_view kind() const override { return "StackView"; }

protected:
    void frameDidChange() override { layout(); }
    void subviewsDidChange() override { layout(); }
    void subviewFrameDidChange(View &subview) override;

private:
    Orientation orientation_ = Orientation::horizontal;
    Distribution distribution_ = Distribution::fill;
    double spacing_ = 8;
    EdgeInsets edgeInsets_;
    bool layingOut_ = false;
};

} // namespace platform::ui
