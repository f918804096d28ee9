#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/MenuItem.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// A button that offers a list of items and shows the selected one. Main thread only.
class PopUpButton : public Control {
public:
    using Control::Control;

    [[nodiscard]] const std::vector<std::shared_ptr<MenuItem>> &items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<MenuItem>> items);
    // Appends; the first item of an empty list becomes the selected one.
    void addItem(std::string title);
    void addItem(std::shared_ptr<MenuItem> item);
    // Empties the list and the selection.
    void removeAllItems();
    // The first item with |tag| or |title|, or null.
    [[nodiscard]] std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    [[nodiscard]] std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;
    // Select the first item with |tag| or |title| without sending the action; false, and the selection left as
    // it was, when no item has it.
    bool selectItemWithTag(int tag);
    bool selectItemWithTitle(std::string_view title);
    // The selected item's title, empty without a selection.
    [[nodiscard]] std::string titleOfSelectedItem() const;
    [[nodiscard]] std::shared_ptr<MenuItem> selectedItem() const { return selected_; }
    [[nodiscard]] int indexOfSelectedItem() const;
    // Selects without sending the action; an index outside the list clears the selection.
    void selectItem(int index);
    // The user choosing an item: selects it and sends the action (enabled controls only).
    void userSelect(int index);

    [[nodiscard]] std::string_view kind() const override { return "PopUpButton"; }

private:
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::shared_ptr<MenuItem> selected_;
};

} // namespace platform::ui
