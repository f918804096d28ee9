#include "GtkApplicationMenu.h"

#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Hex.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

static_assert(GtkBackend::nonUniqueFlag == G_APPLICATION_NON_UNIQUE);

GtkApplication *theApplication = nullptr;
// The menu bar's model, set on the application once; rebuilt in place so that every window keeps showing it.
GMenu *menuBarModel = nullptr;
// The same menus for a menu button (GtkToolbarMirror), where an entry without children is a choice of its own.
GMenu *menuButtonModel = nullptr;
// The actions of the items mirrored last, removed before the next mirror, with their accelerators ("" for none).
std::unordered_map<std::string, std::string> actionAccelerators;
// Numbers the actions of items without an identifier, never twice in a run.
std::uint64_t unnamedActions = 0;

platform::logging::Logger menuLogger() {
    return platform::logging::LoggingSystem::defaultLogger();
}

// What an action's handler reaches: the model's item, while it lives.
struct ActionTarget {
    std::weak_ptr<MenuItem> item;
};

// Menu labels take "_" for a mnemonic: the model's titles are plain text.
std::string labelOf(const std::string &title) {
    std::string out;
    out.reserve(title.size());
    for (char c : title) {
        out += c;
        if (c == '_') {
            out += '_';
        }
    }
    return out;
}

// The item's image at its display size as a PNG icon; null without a usable image.
GIcon *iconOf(const MenuItem &item) {
    const Image &image = *item.image;
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0 ||
        image.rgba().size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return nullptr;
    }
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_data(
        image.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4, nullptr, nullptr);
    const int shownWidth = item.imageSize.width > 0 ? static_cast<int>(std::lround(item.imageSize.width)) : width;
    const int shownHeight = item.imageSize.height > 0 ? static_cast<int>(std::lround(item.imageSize.height)) : height;
    GdkPixbuf *shown = gdk_pixbuf_scale_simple(pixbuf, shownWidth, shownHeight, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    if (shown == nullptr) {
        return nullptr;
    }
    gchar *buffer = nullptr;
    gsize size = 0;
    GError *error = nullptr;
    GIcon *icon = nullptr;
    if (gdk_pixbuf_save_to_buffer(shown, &buffer, &size, "png", &error, nullptr)) {
        GBytes *bytes = g_bytes_new_take(buffer, size);
        icon = g_bytes_icon_new(bytes);
        g_bytes_unref(bytes);
    } else {
        menuLogger().debug(std::string("A menu item's image could not be coded: ") + (error ? error->message : ""));
        g_clear_error(&error);
    }
    g_object_unref(shown);
    return icon;
}

// The action's name of |item|: its tag and identifier ("item.0.app-quit"), so that an item keeps its name from one
// mirror to the next and no other item ever takes it. GTK keeps what it showed for a name (a window's menus that
// the desktop hides for a while still show the shortcut of an earlier holder), so a name is never handed on.
// Letters, digits and '-' stand as they are; any other byte of the identifier becomes '.' and two hex digits. An
// item without an identifier, or one whose name another item of this mirror has, gets a number of its own.
std::string actionNameFor(const MenuItem &item) {
    std::string name = "item." + std::to_string(item.tag) + ".";
    for (unsigned char c : item.identifier) {
        if (g_ascii_isalnum(c) || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '.';
            platform::foundation::appendHex(name, c);
        }
    }
    if (item.identifier.empty() || actionAccelerators.contains(name)) {
        name = "item.unnamed." + std::to_string(++unnamedActions);
    }
    return name;
}

// Adds the action that chooses |item|; its name.
std::string addAction(const std::shared_ptr<MenuItem> &item) {
    const std::string name = actionNameFor(*item);
    GSimpleAction *action = item->state == MenuItem::State::on
                                ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(TRUE))
                                : g_simple_action_new(name.c_str(), nullptr);
    // An item without an action is disabled, as the platform's menus validate them.
    g_simple_action_set_enabled(action, item->enabled && item->action ? TRUE : FALSE);
    g_signal_connect_data(
        action,
        "activate",
        G_CALLBACK(+[](GSimpleAction *, GVariant *, gpointer data) {
            guardCallback("The GTK activate handler of a menu item", [data] {
                // The model decides what the choice does, its check mark included.
                if (auto chosen = static_cast<ActionTarget *>(data)->item.lock()) {
                    chosen->perform();
                }
            });
        }),
        new ActionTarget{item},
        +[](gpointer data, GClosure *) { delete static_cast<ActionTarget *>(data); },
        GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(theApplication), G_ACTION(action));
    g_object_unref(action);
    // Bound once the whole bar is known (applyAccelerators).
    actionAccelerators.emplace(name, acceleratorFor(item->keyEquivalent, item->keyEquivalentModifierMask));
    return name;
}

// A menu entry that chooses |item|: its action, and its shortcut as an attribute of its own, so that an entry whose
// shortcut changes differs from the one shown (see mirrorMainMenu).
GMenuItem *choiceFor(const std::shared_ptr<MenuItem> &item, const std::string &label) {
    const std::string name = addAction(item);
    GMenuItem *menuItem = g_menu_item_new(label.c_str(), ("app." + name).c_str());
    g_menu_item_set_attribute(menuItem, "quorvel-accel", "s", actionAccelerators[name].c_str());
    return menuItem;
}

// Binds the accelerators of the mirror just built, changing only those that differ from |before|'s: an item that
// keeps its action keeps its binding untouched. GTK 4.8's menu button for an item whose accelerator changes while
// it shows (a popover of a window the desktop hides for a while may still hold it) drops its shortcut controller
// one reference too many (a freed object unreffed).
void applyAccelerators(const std::unordered_map<std::string, std::string> &before) {
    const char *none[] = {nullptr};
    for (const auto &[name, accelerator] : before) {
        auto now = actionAccelerators.find(name);
        if (!accelerator.empty() && (now == actionAccelerators.end() || now->second != accelerator)) {
            gtk_application_set_accels_for_action(theApplication, ("app." + name).c_str(), none);
        }
    }
    for (const auto &[name, accelerator] : actionAccelerators) {
        auto earlier = before.find(name);
        if (!accelerator.empty() && (earlier == before.end() || earlier->second != accelerator)) {
            const char *accelerators[] = {accelerator.c_str(), nullptr};
            gtk_application_set_accels_for_action(theApplication, ("app." + name).c_str(), accelerators);
        }
    }
}

void describe(GMenuItem *menuItem, const MenuItem &item) {
    if (!item.identifier.empty()) {
        g_menu_item_set_attribute(menuItem, "quorvel-identifier", "s", item.identifier.c_str());
    }
    g_menu_item_set_attribute(menuItem, "quorvel-tag", "x", static_cast<gint64>(item.tag));
}

GMenu *buildMenu(const Menu &menu);

GMenuItem *menuItemFor(const std::shared_ptr<MenuItem> &item) {
    GMenuItem *menuItem = nullptr;
    const std::string label = labelOf(item->title);
    if (item->submenu && !item->submenu->items.empty()) {
        GMenu *submenu = buildMenu(*item->submenu);
        menuItem = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(submenu));
        g_object_unref(submenu);
    } else {
        menuItem = choiceFor(item, label);
    }
    describe(menuItem, *item);
    if (item->image) {
        if (GIcon *icon = iconOf(*item)) {
            g_menu_item_set_icon(menuItem, icon);
            g_object_unref(icon);
        }
    }
    return menuItem;
}

// One section per run of items between separators; hidden items are left out, and so are empty sections.
GMenu *buildMenu(const Menu &menu) {
    GMenu *out = g_menu_new();
    GMenu *section = nullptr;
    auto endSection = [&] {
        if (section != nullptr) {
            g_menu_append_section(out, nullptr, G_MENU_MODEL(section));
            g_object_unref(section);
            section = nullptr;
        }
    };
    for (const auto &item : menu.items) {
        if (!item || item->hidden) {
            continue;
        }
        if (item->isSeparator) {
            endSection();
            continue;
        }
        if (section == nullptr) {
            section = g_menu_new();
        }
        GMenuItem *menuItem = menuItemFor(item);
        g_menu_append_item(section, menuItem);
        g_object_unref(menuItem);
    }
    endSection();
    return out;
}

// An entry as GTK reads it: every attribute with its value, and which links (submenu, section) it has.
std::string shapeOf(GMenuModel *model, int index) {
    std::vector<std::string> parts;
    GMenuAttributeIter *attributes = g_menu_model_iterate_item_attributes(model, index);
    const gchar *name = nullptr;
    GVariant *value = nullptr;
    while (g_menu_attribute_iter_get_next(attributes, &name, &value)) {
        gchar *printed = g_variant_print(value, TRUE);
        parts.push_back(std::string(name) + "=" + printed);
        g_free(printed);
        g_variant_unref(value);
    }
    g_object_unref(attributes);
    GMenuLinkIter *links = g_menu_model_iterate_item_links(model, index);
    GMenuModel *link = nullptr;
    while (g_menu_link_iter_get_next(links, &name, &link)) {
        parts.push_back(std::string("link ") + name);
        g_object_unref(link);
    }
    g_object_unref(links);
    std::sort(parts.begin(), parts.end());
    std::string shape;
    for (const auto &part : parts) {
        shape += part;
        shape += '\n';
    }
    return shape;
}

// The menus (submenus and sections) that entry |index| of |model| links to.
std::vector<std::pair<std::string, GMenuModel *>> linksOf(GMenuModel *model, int index) {
    std::vector<std::pair<std::string, GMenuModel *>> out;
    GMenuLinkIter *links = g_menu_model_iterate_item_links(model, index);
    const gchar *name = nullptr;
    GMenuModel *link = nullptr;
    while (g_menu_link_iter_get_next(links, &name, &link)) {
        out.emplace_back(name, link); // a reference the caller drops
    }
    g_object_unref(links);
    return out;
}

// Empties |menu| from its last entry to its first, every menu an entry links to emptied before the entry goes. GTK
// 4.8 takes a submenu's page out of a menu button's menu when the submenu's own entry goes, but not the pages of the
// submenus inside it: a page left behind is shown in place of the next one of its name, and the next one is refused
// as "duplicate child name in GtkStack".
void drain(GMenu *menu) {
    for (int i = g_menu_model_get_n_items(G_MENU_MODEL(menu)) - 1; i >= 0; --i) {
        for (auto &[name, link] : linksOf(G_MENU_MODEL(menu), i)) {
            if (G_IS_MENU(link)) {
                drain(G_MENU(link));
            }
            g_object_unref(link);
        }
        g_menu_remove(menu, i);
    }
}

// Entries to append to a menu once the accelerators are bound: those of |from| from |first| on.
struct Append {
    GMenu *to = nullptr;
    GMenuModel *from = nullptr;
    int first = 0;
};

// Makes |shown| (a menu GTK shows) take the entries of |wanted|, changing only what differs: the entries that match
// in order stay, and so do the menus they link to, which are brought in line the same way; from the first that
// differs on, the shown entries go now (emptied first, see drain) and |wanted|'s are appended later (|appends|).
void prune(GMenu *shown, GMenuModel *wanted, std::vector<Append> &appends) {
    const int have = g_menu_model_get_n_items(G_MENU_MODEL(shown));
    const int want = g_menu_model_get_n_items(wanted);
    int same = 0;
    while (same < have && same < want && shapeOf(G_MENU_MODEL(shown), same) == shapeOf(wanted, same)) {
        auto kept = linksOf(G_MENU_MODEL(shown), same);
        auto asked = linksOf(wanted, same);
        for (auto &[name, link] : kept) {
            for (auto &[wantedName, wantedLink] : asked) {
                if (name == wantedName && G_IS_MENU(link)) {
                    prune(G_MENU(link), wantedLink, appends);
                }
            }
        }
        for (auto *links : {&kept, &asked}) {
            for (auto &entry : *links) {
                g_object_unref(entry.second);
            }
        }
        ++same;
    }
    for (int i = have - 1; i >= same; --i) {
        for (auto &[name, link] : linksOf(G_MENU_MODEL(shown), i)) {
            if (G_IS_MENU(link)) {
                drain(G_MENU(link));
            }
            g_object_unref(link);
        }
        g_menu_remove(shown, i);
    }
    if (same < want) {
        appends.push_back({G_MENU(g_object_ref(shown)), G_MENU_MODEL(g_object_ref(wanted)), same});
    }
}

// A copy of |model| whose menus are copies too: the bar and the menu button each change their own menus in place.
GMenu *copyOf(GMenuModel *model) {
    GMenu *out = g_menu_new();
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        GMenuItem *item = g_menu_item_new_from_model(model, i);
        for (auto &[name, link] : linksOf(model, i)) {
            GMenu *copied = copyOf(link);
            g_menu_item_set_link(item, name.c_str(), G_MENU_MODEL(copied));
            g_object_unref(copied);
            g_object_unref(link);
        }
        g_menu_append_item(out, item);
        g_object_unref(item);
    }
    return out;
}

void append(const Append &entries) {
    const int want = g_menu_model_get_n_items(entries.from);
    for (int i = entries.first; i < want; ++i) {
        GMenuItem *copy = g_menu_item_new_from_model(entries.from, i);
        g_menu_append_item(entries.to, copy);
        g_object_unref(copy);
    }
    g_object_unref(entries.from);
    g_object_unref(entries.to);
}

} // namespace

GtkApplication *ensureApplication(const std::string &id, std::uint32_t flags) {
    if (theApplication != nullptr) {
        const char *current = g_application_get_application_id(G_APPLICATION(theApplication));
        if (id != (current != nullptr ? current : "")) {
            menuLogger().debug("The GTK application keeps its first id; \"" + id + "\" ignored");
        }
        return theApplication;
    }
    const bool validId = !id.empty() && g_application_id_is_valid(id.c_str());
    if (!id.empty() && !validId) {
        menuLogger().warning("\"" + id + "\" is not an application id; the application goes without one");
    }
    GtkApplication *made = gtk_application_new(validId ? id.c_str() : nullptr, static_cast<GApplicationFlags>(flags));
    GError *error = nullptr;
    if (!g_application_register(G_APPLICATION(made), nullptr, &error)) {
        menuLogger().error(
            std::string("The GTK application could not be registered: ") + (error ? error->message : ""));
        g_clear_error(&error);
        g_object_unref(made);
        return nullptr;
    }
    theApplication = made;
    menuBarModel = g_menu_new();
    menuButtonModel = g_menu_new();
    // Registration told which instance this is: only the primary one shows windows and a menu bar. A remote one
    // hands its start over and ends, and GTK refuses it a menu bar.
    if (!g_application_get_is_remote(G_APPLICATION(made))) {
        gtk_application_set_menubar(theApplication, G_MENU_MODEL(menuBarModel));
    }
    return theApplication;
}

GtkApplication *application() {
    return theApplication;
}

GtkWindow *newToplevelWindow() {
    if (theApplication == nullptr) {
        return GTK_WINDOW(gtk_window_new());
    }
    GtkWidget *window = gtk_application_window_new(theApplication);
    // The bar is drawn only where a window asks for it (Window::showsMenuBar).
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    return GTK_WINDOW(window);
}

void mirrorMainMenu() {
    if (theApplication == nullptr) {
        return;
    }
    // The menus wanted now, with their actions (an action of an earlier mirror under the same name is replaced).
    auto before = std::exchange(actionAccelerators, {});
    GMenu *bar = g_menu_new();
    GMenu *button = g_menu_new();
    if (auto mainMenu = Application::shared().mainMenu()) {
        for (const auto &item : mainMenu->items) {
            if (!item || item->hidden || item->isSeparator) {
                continue;
            }
            // Every entry of the bar opens a menu (GTK's bar holds nothing else), an empty one for an item without
            // children; in a menu button such an item is chosen as it is.
            const bool hasChildren = item->submenu && !item->submenu->items.empty();
            GMenu *submenu = item->submenu ? buildMenu(*item->submenu) : g_menu_new();
            const std::string label = labelOf(item->title);
            GMenuItem *menuItem = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(submenu));
            describe(menuItem, *item);
            g_menu_append_item(bar, menuItem);
            g_object_unref(menuItem);
            GMenuItem *buttonItem = nullptr;
            if (hasChildren) {
                GMenu *copied = copyOf(G_MENU_MODEL(submenu));
                buttonItem = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(copied));
                g_object_unref(copied);
            } else {
                buttonItem = choiceFor(item, label);
            }
            describe(buttonItem, *item);
            g_menu_append_item(button, buttonItem);
            g_object_unref(buttonItem);
            g_object_unref(submenu);
        }
    }
    // The shown menus changed in place, so that GTK keeps what did not change (an open menu stays open). The
    // entries that differ go before the accelerators change: the menus showing them and their buttons are gone by
    // then (see applyAccelerators), and the new ones come once the accelerators are bound.
    std::vector<Append> appends;
    prune(menuBarModel, G_MENU_MODEL(bar), appends);
    prune(menuButtonModel, G_MENU_MODEL(button), appends);
    for (const auto &[name, accelerator] : before) {
        if (!actionAccelerators.contains(name)) {
            g_action_map_remove_action(G_ACTION_MAP(theApplication), name.c_str());
        }
    }
    applyAccelerators(before);
    for (const auto &entries : appends) {
        append(entries);
    }
    g_object_unref(bar);
    g_object_unref(button);
}

GMenuModel *menuButtonMenu() {
    return menuButtonModel != nullptr ? G_MENU_MODEL(menuButtonModel) : nullptr;
}

void showMenuBar(GtkWindow *window, bool shows) {
    if (GTK_IS_APPLICATION_WINDOW(window)) {
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), shows ? TRUE : FALSE);
    }
}

int menuBarHeight(GtkWindow *window) {
    if (!GTK_IS_APPLICATION_WINDOW(window) ||
        !gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window))) {
        return 0;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(GTK_WIDGET(window)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU_BAR(child) && gtk_widget_get_visible(child)) {
            int height = 0;
            gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &height, nullptr, nullptr, nullptr);
            return height;
        }
    }
    return 0;
}

std::string acceleratorFor(const std::string &keyEquivalent, std::uint32_t modifierMask) {
    if (keyEquivalent.empty() || !g_utf8_validate(keyEquivalent.c_str(), -1, nullptr)) {
        return {};
    }
    gunichar key = g_utf8_get_char(keyEquivalent.c_str());
    unsigned modifiers = 0;
    if ((modifierMask & (modifierCommand | modifierControl)) != 0) {
        modifiers |= GDK_CONTROL_MASK;
    }
    if ((modifierMask & modifierOption) != 0) {
        modifiers |= GDK_ALT_MASK;
    }
    if ((modifierMask & modifierShift) != 0) {
        modifiers |= GDK_SHIFT_MASK;
    }
    // An upper-case key equivalent means the key with Shift.
    if (g_unichar_isupper(key)) {
        modifiers |= GDK_SHIFT_MASK;
        key = g_unichar_tolower(key);
    }
    // A key with no modifier, or with Shift alone, would take typed text from every field.
    if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK)) == 0) {
        return {};
    }
    gchar *name = gtk_accelerator_name(gdk_unicode_to_keyval(key), static_cast<GdkModifierType>(modifiers));
    std::string out = name != nullptr ? name : "";
    g_free(name);
    return out;
}

} // namespace platform::ui::gtk
