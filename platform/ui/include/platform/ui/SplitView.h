#pragma once

#include "platform/ui/View.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace platform::ui {

class SplitView;

// The bar between two panes of a split view; the user drags it to give one pane more room.
class SplitViewDivider final : public View {
public:
    SplitViewDivider(SplitView &splitView, std::size_t index) : splitView_(&splitView), index_(index) {}

    [[nodiscard]] SplitView *splitView() const { return splitView_; }
    // The divider after pane |index|.
    [[nodiscard]] std::size_t index() const { return index_; }

    [[nodiscard]] std::string_view kind() const override { return "SplitViewDivider"; }

private:
    friend class SplitView;
    SplitView *splitView_;
    std::size_t index_;
};

// Panes side by side, left to right, with a divider between neighbours. Every pane but the last has a thickness
// kept between its limits; the last takes the rest of the width (never less than its own minimum while the others
// can give way). Main thread only.
class SplitView final : public View {
public:
    static constexpr double dividerThickness = 1;
    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    using View::View;
    ~SplitView() override;

    // Appends a pane; its thickness starts at its minimum.
    void addPane(std::shared_ptr<View> view, double minimumThickness = 0, double maximumThickness = unlimited);
    [[nodiscard]] std::size_t paneCount() const { return panes_.size(); }
    [[nodiscard]] const std::shared_ptr<View> &paneView(std::size_t index) const { return panes_.at(index).view; }
    [[nodiscard]] double thicknessOfPane(std::size_t index) const;
    [[nodiscard]] const std::vector<std::shared_ptr<SplitViewDivider>> &dividers() const { return dividers_; }

    // Moves divider |index| (after pane |index|) so that it starts at x = |position|, within the limits; whether
    // anything moved.
    bool setPosition(double position, std::size_t ofDividerAt);
    // The user dragging divider |index| to x = |position| (the back end calls it).
    void userDragDivider(std::size_t index, double position) { (void)setPosition(position, index); }

    [[nodiscard]] std::string_view kind() const override { return "SplitView"; }

protected:
    void frameDidChange() override { layout(); }

private:
    struct Pane {
        std::shared_ptr<View> view;
        double minimum = 0;
        double maximum = unlimited;
        double thickness = 0;
    };
    void layout();

    std::vector<Pane> panes_;
    std::vector<std::shared_ptr<SplitViewDivider>> dividers_;
};

} // namespace platform::ui
