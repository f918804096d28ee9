#pragma once

#include "app/menus/AppMenuItem.h"

#include <memory>
#include <string_view>

namespace app {

// A menu document: the menus of the bar, each item with its children. Its JSON form is an object whose required
// "items" holds the item objects. Main thread only.
class AppMenu {
public:
    AppMenuItemList items;

    // The first item with |id|, depth first in document order; null when none has it.
    [[nodiscard]] std::shared_ptr<AppMenuItem> findMenuItem(std::string_view id) const {
        return app::findMenuItem(items, id);
    }

    template <class Fields> void fields(Fields &f) { f("items", items, AppMenuItemListCoding{}); }
};

} // namespace app
