#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class Menu;
class MenuItem;
class Toolbar;
class View;
class Window;

// The identifiers of the two spaces every toolbar makes itself: one that takes what room is left, and a fixed one.
inline constexpr std::string_view toolbarFlexibleSpaceItemIdentifier = "flexible-space";
inline constexpr std::string_view toolbarSpaceItemIdentifier = "space";

// One item of a toolbar: a button (image and tool tip, an action), a pull-down (image, title, a menu), a text, a
// control of its own (its view: a search field, say), or a space. Its changes reach the window showing its toolbar.
// Main thread only.
class ToolbarItem {
public:
    enum class Kind { button, pullDown, text, flexibleSpace, space, view };
    using Action = std::function<void(ToolbarItem &sender)>;

    explicit ToolbarItem(std::string identifier, Kind kind = Kind::button);
    ~ToolbarItem();
    ToolbarItem(const ToolbarItem &) = delete;
    ToolbarItem &operator=(const ToolbarItem &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string &toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip);
    // The name of an image of the program's resources, and the file a back end draws (both empty for none).
    [[nodiscard]] const std::string &imageName() const { return imageName_; }
    [[nodiscard]] const std::string &imagePath() const { return imagePath_; }
    void setImage(std::string name, std::string path);
    // A pull-down's title, or the text a text item shows.
    [[nodiscard]] const std::string &title() const { return title_; }
    void setTitle(std::string title);
    [[nodiscard]] bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    // The item's own switch; the toolbar's validation may disable it further (Toolbar::isItemEnabled()).
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool hasAction() const { return static_cast<bool>(action_); }
    void setAction(Action action) { action_ = std::move(action); }
    [[nodiscard]] const std::shared_ptr<Menu> &menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu);
    // A number its owner finds it by (Toolbar::itemWithTag).
    [[nodiscard]] int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The text shown under the item (empty: none).
    [[nodiscard]] const std::string &label() const { return label_; }
    void setLabel(std::string label);
    // The control a view item shows. Its own changes (a search field's text) reach the window showing the toolbar
    // as changes of that view (Window::viewChanged), not as changes of the toolbar.
    [[nodiscard]] const std::shared_ptr<View> &view() const { return view_; }
    void setView(std::shared_ptr<View> view);
    // The menu entry standing for the item where the toolbar shows text only.
    [[nodiscard]] const std::shared_ptr<MenuItem> &menuFormRepresentation() const { return menuForm_; }
    void setMenuFormRepresentation(std::shared_ptr<MenuItem> item);

    // The toolbar holding it, or null.
    [[nodiscard]] Toolbar *toolbar() const { return toolbar_; }

private:
    friend class Toolbar;
    class ViewHost;
    void changed();

    std::string identifier_;
    Kind kind_;
    std::string toolTip_;
    std::string imageName_;
    std::string imagePath_;
    std::string title_;
    bool bordered_ = false;
    bool enabled_ = true;
    Action action_;
    std::shared_ptr<Menu> menu_;
    int tag_ = 0;
    std::string label_;
    std::shared_ptr<View> view_;
    std::unique_ptr<ViewHost> viewHost_; // where the view's changes go
    std::shared_ptr<MenuItem> menuForm_;
    Toolbar *toolbar_ = nullptr;
};

// A window's toolbar: items in order, made on demand from their identifiers by itemForItemIdentifier() (the two
// spaces by the toolbar itself), the default identifiers inserted when it is first shown on a window. Subclasses
// make the items and validate the buttons. Main thread only.
class Toolbar {
public:
    explicit Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~Toolbar();
    Toolbar(const Toolbar &) = delete;
    Toolbar &operator=(const Toolbar &) = delete;

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    [[nodiscard]] bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    [[nodiscard]] const std::vector<std::shared_ptr<ToolbarItem>> &items() const { return items_; }
    // The item made for |identifier| at |index| (clamped to the end); nothing when no item is made for it.
    void insertItem(const std::string &identifier, std::size_t index);
    // Nothing for an index past the end.
    void removeItem(std::size_t index);
    // The first item with the identifier, or null.
    [[nodiscard]] std::shared_ptr<ToolbarItem> itemWithIdentifier(std::string_view identifier) const;
    // The first item with the tag, or null.
    [[nodiscard]] std::shared_ptr<ToolbarItem> itemWithTag(int tag) const;
    // Inserts the default identifiers once, when the toolbar has never been filled.
    void populateIfNeeded();

    // Enabled, and for a button also validated.
    [[nodiscard]] bool isItemEnabled(ToolbarItem &item);
    // The user clicking an item (back ends, tests): a button's action when it is enabled; else nothing.
    void userClickItem(const std::string &identifier);

    // The window showing it, or null; set by Window::setToolbar().
    [[nodiscard]] Window *window() const { return window_; }

    // Called by its items when they changed.
    void itemChanged() { changed(); }

protected:
    // A new item for the identifier, or null; the spaces never reach it.
    [[nodiscard]] virtual std::shared_ptr<ToolbarItem>
    itemForItemIdentifier(const std::string &identifier, bool willBeInserted);
    [[nodiscard]] virtual std::vector<std::string> defaultItemIdentifiers() { return {}; }
    // Whether a button may be used now; true by default.
    [[nodiscard]] virtual bool validateItem(ToolbarItem &item);

private:
    friend class Window;
    void changed();

    std::string identifier_;
    bool visible_ = true;
    bool populated_ = false;
    std::vector<std::shared_ptr<ToolbarItem>> items_;
    Window *window_ = nullptr;
};

} // namespace platform::ui
