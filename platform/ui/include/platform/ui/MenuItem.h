#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Menu;

// One entry of a menu or a pop-up button. Main thread only.
class MenuItem {
public:
    using Action = std::function<void(MenuItem &sender)>;
    enum class State : int { mixed = -1, off = 0, on = 1 };

    explicit MenuItem(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    [[nodiscard]] static std::shared_ptr<MenuItem> separator();

    std::string identifier;
    std::string title;
    std::string keyEquivalent;
    std::uint32_t keyEquivalentModifierMask = 0;
    bool enabled = true;
    bool isSeparator = false;
    bool hidden = false;
    State state = State::off;
    Action action;
    std::shared_ptr<Menu> submenu;
    // What the item stands for (a language code, say).
    std::string representedObject;
    // A number the menu's owner finds the item by (Menu::itemWithTag).
    int tag = 0;

    // The user choosing the item: sends the action of an enabled item.
    void perform();
};

} // namespace platform::ui
