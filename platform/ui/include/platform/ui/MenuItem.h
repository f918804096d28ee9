#pragma once

#include "platform/ui/Geometry.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Image;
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
    // The key that chooses the item with the modifiers of the mask (ModifierFlags); no modifier, no shortcut.
    std::string keyEquivalent;
    std::uint32_t keyEquivalentModifierMask = 0;
    bool enabled = true;
    bool isSeparator = false;
    bool hidden = false;
    State state = State::off;
    // A number the item carries for whoever handles it (an index, say); pop-up buttons select by it.
    std::int64_t tag = 0;
    // Shown beside the title at |imageSize| points (its own pixel size while that is zero).
    std::shared_ptr<const Image> image;
    Size imageSize{};
    Action action;
    std::shared_ptr<Menu> submenu;
    // What the item stands for (a language code, say).
    std::string representedObject;
    // What the item stands for when a text is not enough: a value of any type (a device record, say).
    std::any representedValue;

    // The user choosing the item: sends the action of an enabled item.
    void perform();
};

} // namespace platform::ui
