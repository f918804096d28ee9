#pragma once

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class AppMenuItem;
using AppMenuItemList = std::vector<std::shared_ptr<AppMenuItem>>;

// Codes a list of menu items as a JSON array of item objects; an element that is not an object fails.
struct AppMenuItemListCoding {
    [[nodiscard]] platform::foundation::Value encode(const AppMenuItemList &items) const;
    [[nodiscard]] AppMenuItemList
    decode(const platform::foundation::Value &value, const platform::foundation::DecodingContext &context) const;
};

// One entry of a menu document: its identifier, label key, display flags, tag and children. Shared by reference
// (an item in two lists is one item). An absent value means what its reader gives it: enabled, not hidden, not
// checked, tag and order 0. Main thread only.
class AppMenuItem {
public:
    AppMenuItem() = default;
    // The label text starts as the name itself.
    AppMenuItem(std::string id, std::string name) : id(std::move(id)), name(name), _displayName(std::move(name)) {}
    AppMenuItem(const AppMenuItem &) = delete;
    AppMenuItem &operator=(const AppMenuItem &) = delete;

    std::string id;
    std::optional<std::string> name = std::string();
    std::optional<bool> isHidden = false;
    std::optional<bool> isEnabled = true;
    std::optional<bool> isChecked = false;
    std::optional<std::int64_t> tag;
    // Carried and copied, never drawn.
    std::optional<std::string> iconUrl;
    std::optional<std::string> keyEquivalent;
    std::optional<AppMenuItemList> items = AppMenuItemList();
    // Informational: the shape of the tree is its nesting.
    std::optional<std::string> parentId;
    std::optional<std::int64_t> order;
    std::optional<std::string> _displayName;

    // The label text when it is there and not blank, else the name ("" without one).
    [[nodiscard]] std::string displayName() const;
    [[nodiscard]] bool hasSubMenu() const { return items && !items->empty(); }
    void updateDiaplayName(std::string displayName) { _displayName = std::move(displayName); }
    [[nodiscard]] bool isSeparator() const;
    [[nodiscard]] std::int64_t getOrder() const { return order.value_or(0); }
    // A new item with the identifier, name, icon location, enabled and hidden flags and the label text; no
    // children, and the check mark, tag, key equivalent, parent and order of a new item.
    [[nodiscard]] std::shared_ptr<AppMenuItem> copy() const;

    // "id" is required; every other key may be missing or null (absent). Written in this order, absent keys left
    // out.
    template <class Fields> void fields(Fields &f) {
        f("id", id);
        f("name", name);
        f("isHidden", isHidden);
        f("isEnabled", isEnabled);
        f("isChecked", isChecked);
        f("tag", tag);
        f("iconUrl", iconUrl);
        f("keyEquivalent", keyEquivalent);
        f("items", items, AppMenuItemListCoding{});
        f("parentId", parentId);
        f("order", order);
        f("_displayName", _displayName);
    }
};

// The first item with |id| in |items|, depth first in document order (an item before its children, its children
// before its next sibling); null when none has it.
[[nodiscard]] std::shared_ptr<AppMenuItem> findMenuItem(const AppMenuItemList &items, std::string_view id);

} // namespace app
