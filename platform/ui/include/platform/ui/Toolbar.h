#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Window;

// A window's toolbar: items by identifier, each with a label and an enabled state, shown above the content when
// visible. A click on an item calls the toolbar's action with the item's identifier. Main thread only.
class Toolbar {
public:
    struct Item {
        std::string identifier;
        std::string label;
        bool enabled = true;
        friend bool operator==(const Item &, const Item &) = default;
    };

    explicit Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~Toolbar() = default;
    Toolbar(const Toolbar &) = delete;
    Toolbar &operator=(const Toolbar &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    [[nodiscard]] bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    [[nodiscard]] const std::vector<Item> &items() const { return items_; }
    void setItems(std::vector<Item> items);

    void setAction(std::function<void(const std::string &identifier)> action) { action_ = std::move(action); }
    // The user clicking an item (back ends, tests); nothing for a disabled or unknown item.
    void userClickItem(const std::string &identifier);

    // The window showing it, or null; set by Window::setToolbar().
    [[nodiscard]] Window *window() const { return window_; }

private:
    friend class Window;
    void changed();

    std::string identifier_;
    bool visible_ = true;
    std::vector<Item> items_;
    std::function<void(const std::string &)> action_;
    Window *window_ = nullptr;
};

} // namespace platform::ui
