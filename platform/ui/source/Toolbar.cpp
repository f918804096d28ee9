#include "platform/ui/Toolbar.h"

#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {

void Toolbar::setVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        changed();
    }
}

void Toolbar::setItems(std::vector<Item> items) {
    if (items != items_) {
        items_ = std::move(items);
        changed();
    }
}

void Toolbar::userClickItem(const std::string &identifier) {
    auto found = std::find_if(items_.begin(), items_.end(), [&](const Item &i) { return i.identifier == identifier; });
    if (found != items_.end() && found->enabled && action_) {
        auto action = action_; // the action may replace itself
        action(identifier);
    }
}

void Toolbar::changed() {
    if (window_ != nullptr) {
        window_->toolbarChanged();
    }
}

} // namespace platform::ui
