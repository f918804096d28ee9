#pragma once

#include "platform/ui/TextField.h"

namespace platform::ui {

// A text field for a search: it sends its action whenever the user changes its text (and on Return), so that the
// owner filters as the user types. Main thread only.
class SearchField : public TextField {
public:
    using TextField::TextField;

    // The user's typing: the new text, then the action.
    void userSearch(std::string text);

    [[nodiscard]] std::string_view kind() const override { return "SearchField"; }
};

} // namespace platform::ui
