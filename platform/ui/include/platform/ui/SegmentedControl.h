#pragma once

#include "platform/ui/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Button;

// A row of segments of which one is selected, laid out as one toggle button per segment (its subviews, so every
// back end draws it as buttons); the user's choice of a segment sends the action. Main thread only.
class SegmentedControl : public Control {
public:
    SegmentedControl(Rect frame, std::vector<std::string> labels);

    [[nodiscard]] int segmentCount() const { return static_cast<int>(segments_.size()); }
    [[nodiscard]] const std::string &labelForSegment(int segment) const;
    void setLabel(const std::string &label, int segment);
    // -1 when none is selected.
    [[nodiscard]] int selectedSegment() const { return selected_; }
    // Selects |segment| (-1 or an index past the end selects none); sends nothing.
    void setSelectedSegment(int segment);
    // The user's click on |segment| of an enabled control: selects it and sends the action.
    void userSelectSegment(int segment);
    [[nodiscard]] const std::shared_ptr<Button> &segmentButton(int segment) const { return segments_.at(segment); }
    void setEnabled(bool enabled) override;
    [[nodiscard]] std::string_view kind() const override { return "SegmentedControl"; }

private:
    void layoutSegments();
    void frameDidChange() override { layoutSegments(); }

    std::vector<std::shared_ptr<Button>> segments_;
    int selected_ = -1;
};

} // namespace platform::ui
