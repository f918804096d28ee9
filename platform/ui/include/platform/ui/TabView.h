#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// Pages of which one is shown: each tab's view fills the tab view and only the selected one is visible. Main
// thread only.
class TabView : public View {
public:
    using View::View;

    // Adds a page with |label|; the first page added is selected.
    void addTabViewItem(std::string label, std::shared_ptr<View> view);
    [[nodiscard]] int numberOfTabViewItems() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] const std::shared_ptr<View> &tabView(int index) const { return items_.at(index).view; }
    [[nodiscard]] const std::string &tabLabel(int index) const { return items_.at(index).label; }
    // -1 while there is no page.
    [[nodiscard]] int indexOfSelectedTabViewItem() const { return selected_; }
    // Out-of-range indexes are ignored.
    void selectTabViewItem(int index);
    [[nodiscard]] std::string_view kind() const override { return "TabView"; }

private:
    struct Item {
        std::string label;
        std::shared_ptr<View> view;
    };
    std::vector<Item> items_;
    int selected_ = -1;
};

} // namespace platform::ui
