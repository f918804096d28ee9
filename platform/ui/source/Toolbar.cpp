/*
 * Manages toolbar items and reports their changes to the window. An item reaches its toolbar
 * through a plain back pointer, which the toolbar sets on insertion and clears on removal or
 * destruction. Items come from a fixed space kind or from an overridable factory, and the default
 * set is added on demand. Clicks are matched by identifier and pass an enabled check before the
 * action runs.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {

// The view item's control lies in no window's view tree: its changes come here and go to the toolbar's window.
class ToolbarItem::ViewHost final : public View {
public:
    explicit ViewHost(ToolbarItem &item) : item_(item) {}
    void hostedViewChanged(View &view, Property property) override {
        // An item may be in no toolbar, and a toolbar in no window; the change is then dropped.
        if (item_.toolbar_ != nullptr && item_.toolbar_->window() != nullptr) {
            item_.toolbar_->window()->viewChanged(view, property);
        }
    }

private:
    ToolbarItem &item_;
};

ToolbarItem::ToolbarItem(std::string identifier, Kind kind)
    : identifier_(std::move(identifier)), kind_(kind), viewHost_(std::make_unique<ViewHost>(*this)) {}

ToolbarItem::~ToolbarItem() {
    if (view_) {
        // The view may outlive the item, while its host is destroyed with the item.
        view_->setChangeHost(nullptr);
    }
}

void ToolbarItem::changed() {
    if (toolbar_ != nullptr) {
        toolbar_->itemChanged();
    }
}

void ToolbarItem::setToolTip(std::string toolTip) {
    if (toolTip != toolTip_) {
        toolTip_ = std::move(toolTip);
        changed();
    }
}

void ToolbarItem::setImage(std::string name, std::string path) {
    if (name != imageName_ || path != imagePath_) {
        imageName_ = std::move(name);
        imagePath_ = std::move(path);
        changed();
    }
}

void ToolbarItem::setTitle(std::string title) {
    if (title != title_) {
        title_ = std::move(title);
        changed();
    }
}

void ToolbarItem::setBordered(bool bordered) {
    if (bordered != bordered_) {
        bordered_ = bordered;
        changed();
    }
}

void ToolbarItem::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        changed();
    }
}

void ToolbarItem::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    changed();
}

void ToolbarItem::setLabel(std::string label) {
    if (label != label_) {
        label_ = std::move(label);
        changed();
    }
}

void ToolbarItem::setView(std::shared_ptr<View> view) {
    if (view_) {
        // The old view is released first. This order also works when the same view is set again,
        // as it is then hooked up anew below.
        view_->setChangeHost(nullptr);
    }
    view_ = std::move(view);
    if (view_) {
        view_->setChangeHost(viewHost_.get());
    }
    changed();
}

void ToolbarItem::setMenuFormRepresentation(std::shared_ptr<MenuItem> item) {
    menuForm_ = std::move(item);
    changed();
}

Toolbar::~Toolbar() {
    for (auto &item : items_) {
        // Items held elsewhere can outlive the toolbar, and changing one later would otherwise
        // follow a dangling pointer.
        item->toolbar_ = nullptr;
    }
}

void Toolbar::setVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        changed();
    }
}

std::shared_ptr<ToolbarItem> Toolbar::itemForItemIdentifier(const std::string &, bool) {
    // The base toolbar knows no items of its own, so a subclass overrides this to supply them.
    // Null makes insertItem() add nothing.
    return nullptr;
}

bool Toolbar::validateItem(ToolbarItem &) {
    return true;
}

void Toolbar::insertItem(const std::string &identifier, std::size_t index) {
    std::shared_ptr<ToolbarItem> item;
    if (identifier == toolbarFlexibleSpaceItemIdentifier) {
        item = std::make_shared<ToolbarItem>(identifier, ToolbarItem::Kind::flexibleSpace);
    } else if (identifier == toolbarSpaceItemIdentifier) {
        item = std::make_shared<ToolbarItem>(identifier, ToolbarItem::Kind::space);
    } else {
        item = itemForItemIdentifier(identifier, true);
    }
    // Set even when no item results, so an explicit insertion before the first populateIfNeeded()
    // keeps the defaults from being added.
    populated_ = true;
    if (!item) {
        return;
    }
    item->toolbar_ = this;
    // An index past the end appends: 10 in a toolbar of three items becomes 3.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
    changed();
}

void Toolbar::removeItem(std::size_t index) {
    if (index >= items_.size()) {
        return;
    }
    // Cleared before the erase, which may destroy the item. An item kept elsewhere no longer
    // reports to this toolbar.
    items_[index]->toolbar_ = nullptr;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

std::shared_ptr<ToolbarItem> Toolbar::itemWithIdentifier(std::string_view identifier) const {
    auto found =
        std::find_if(items_.begin(), items_.end(), [&](const auto &item) { return item->identifier() == identifier; });
    return found != items_.end() ? *found : nullptr;
}

std::shared_ptr<ToolbarItem> Toolbar::itemWithTag(int tag) const {
    auto found = std::find_if(items_.begin(), items_.end(), [&](const auto &item) { return item->tag() == tag; });
    return found != items_.end() ? *found : nullptr;
}

void Toolbar::populateIfNeeded() {
    if (populated_) {
        return;
    }
    // Set before the loop because each insertion notifies the window, and a call back into this
    // method must not add the defaults twice.
    populated_ = true;
    for (const auto &identifier : defaultItemIdentifiers()) {
        insertItem(identifier, items_.size());
    }
}

bool Toolbar::isItemEnabled(ToolbarItem &item) {
    if (!item.isEnabled()) {
        return false;
    }
    // Validation is asked just for enabled buttons; other kinds go by their own flag.
    return item.kind() != ToolbarItem::Kind::button || validateItem(item);
}

void Toolbar::userClickItem(const std::string &identifier) {
    // The shared pointer keeps the item alive if its action removes it from the toolbar.
    auto item = itemWithIdentifier(identifier);
    if (!item || item->kind() != ToolbarItem::Kind::button || !item->action_ || !isItemEnabled(*item)) {
        return;
    }
    auto action = item->action_; // the action may replace the item
    action(*item);
}

void Toolbar::changed() {
    if (window_ != nullptr) {
        window_->toolbarChanged();
    }
}

} // namespace platform::ui
