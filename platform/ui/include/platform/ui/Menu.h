#pragma once

#include "platform/ui/MenuItem.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// A list of menu items. Main thread only.
class Menu {
public:
    explicit Menu(std::string title = {}) : title(std::move(title)) {}

    std::string title;
    std::vector<std::shared_ptr<MenuItem>> items;

    void addItem(std::shared_ptr<MenuItem> item) { items.push_back(std::move(item)); }
    // The first item (searching submenus too) with the identifier, or null.
    [[nodiscard]] std::shared_ptr<MenuItem> itemWithIdentifier(std::string_view identifier) const;
    [[nodiscard]] std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;
    // The first item of this menu (not its submenus) with the tag, or null.
    [[nodiscard]] std::shared_ptr<MenuItem> itemWithTag(int tag) const;

    // The menu's delegate: shows, hides and enables its items just before the menu opens.
    std::function<void(Menu &)> needsUpdate;
    // Whoever opens the menu (a back end, a test) calls it first.
    void willOpen() {
        if (needsUpdate) {
            auto update = needsUpdate;
            update(*this);
        }
    }
};

} // namespace platform::ui
