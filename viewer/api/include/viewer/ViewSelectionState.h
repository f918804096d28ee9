#pragma once

namespace viewer {

// A summary of the file table's selection. With noSelection the other three are false; hasSingleDirectory implies
// singleSelection; hasOnlyFiles and hasSingleDirectory are never both true.
struct ViewSelectionState {
    // At least one row is selected and none of them is a folder.
    bool hasOnlyFiles = false;
    // Exactly one row is selected, a folder.
    bool hasSingleDirectory = false;
    // Exactly one row is selected.
    bool singleSelection = false;
    bool noSelection = false;

    friend bool operator==(const ViewSelectionState &, const ViewSelectionState &) = default;
};

} // namespace viewer
