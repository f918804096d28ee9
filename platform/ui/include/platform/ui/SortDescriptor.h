#pragma once

#include <string>

namespace platform::ui {

// How a table's rows are to be ordered: by the value its owner reads under |key|, ascending or descending.
struct SortDescriptor {
    std::string key;
    bool ascending = true;

    friend bool operator==(const SortDescriptor &, const SortDescriptor &) = default;
};

} // namespace platform::ui
