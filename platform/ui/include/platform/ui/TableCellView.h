#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {

class TextField;

// The view of one cell of a table view: a text field and, when its layout has one, an icon of the desktop's icon
// theme ("folder", "text-x-generic"). Main thread only.
class TableCellView : public View {
public:
    using View::View;

    // The cell's text, or null when it has none.
    [[nodiscard]] const std::shared_ptr<TextField> &textField() const { return textField_; }
    // Makes |field| the cell's text field (and a subview).
    void setTextField(std::shared_ptr<TextField> field);

    [[nodiscard]] bool hasImageView() const { return hasImageView_; }
    void setHasImageView(bool has) { hasImageView_ = has; }
    // The icon's name; empty for none.
    [[nodiscard]] const std::string &iconName() const { return iconName_; }
    void setIconName(std::string name);

    [[nodiscard]] std::string_view kind() const override { return "TableCellView"; }

private:
    std::shared_ptr<TextField> textField_;
    bool hasImageView_ = false;
    std::string iconName_;
};

} // namespace platform::ui
