/*
 * Plays the user at the mouse and keyboard against live GTK widgets. The clicking functions find
 * their widget by walking the GTK tree and wait with runMainUntil until it is mapped and has a
 * size, because before that there is no place on the screen to aim at. They then turn the widget's
 * middle into a screen point through screenOrigin and send moves and presses through the X server.
 * That input comes back to GTK as events, so a widget reacts once the main loop runs again. A wait
 * that runs out of time is reported as false or null. savePng stands apart and needs no window.
 */
#include "OnScreenInput.h"

#include "X11Desktop.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace viewer::guitests {

namespace {

using platform::async::runMainUntil;
using platform::ui::gtk::GtkBackend;

// |view|'s control once it is mapped with a size, or null when it is not within |within|.
GtkWidget *shownControl(platform::ui::View &view, std::chrono::milliseconds within) {
    GtkWidget *widget = nullptr;
    // The control is looked up afresh at each poll, since it may not exist yet at the first one.
    // After a timeout |widget| can still hold an unmapped control, so the result hangs on |shown|
    // and not on the pointer.
    const bool shown = runMainUntil(
        [&] {
            widget = static_cast<GtkWidget *>(GtkBackend::nativeControl(view));
            return widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0;
        },
        within);
    return shown ? widget : nullptr;
}

// Linux key codes of the characters typed on a US layout, and whether they take Shift.
std::pair<unsigned, bool> keyOf(char c) {
    // Each row lists neighbouring keys whose codes follow one another, and |firsts| holds the code
    // of the row's first key. 'e' is at index 2 of the second row, so its code is 16 + 2 = 18.
    static const std::string rows[] = {"1234567890-=", "qwertyuiop", "asdfghjkl;", "zxcvbnm,./"};
    static const unsigned firsts[] = {2, 16, 30, 44};
    static const std::string shifted = "!@#$%^&*()_+";
    for (int r = 0; r < 4; ++r) {
        if (auto at = rows[r].find(c); at != std::string::npos) {
            return {firsts[r] + static_cast<unsigned>(at), false};
        }
    }
    // |shifted| runs parallel to the digit row, so the index gives the same key: '@' at index 1 is
    // code 3 with Shift, the key of '2'.
    if (auto at = shifted.find(c); at != std::string::npos) {
        return {2 + static_cast<unsigned>(at), true};
    }
    // The Shift forms of ';' (30 + 9 = 39) and '/' (44 + 9 = 53) lie outside the digit row and are
    // named one by one.
    if (c == ':') {
        return {39, true};
    }
    if (c == '?') {
        return {53, true};
    }
    if (c == '\n') {
        return {28, false};
    }
    if (c == '\t') {
        return {15, false};
    }
    throw std::invalid_argument(std::string("no key for ") + c);
}

// The mapped entry buttons below |widget|, in order.
void collectMenuButtons(GtkWidget *widget, std::vector<GtkWidget *> &out) {
    // Skipping an unmapped widget skips its whole subtree, which leaves out the entries of menu
    // pages that are not on show.
    if (!gtk_widget_get_mapped(widget)) {
        return;
    }
    // GtkModelButton is private to GTK and has no public type check, so its type name is compared.
    // The walk stops at a match, so nothing nested inside an entry is listed as an entry of its
    // own.
    if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "GtkModelButton") == 0) {
        out.push_back(widget);
        return;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        collectMenuButtons(child, out);
    }
}

// A string property of a widget, empty when unset.
std::string property(GtkWidget *widget, const char *name) {
    // g_object_get hands out a newly allocated string that the caller must free; it stays null for
    // an unset property, which g_free accepts.
    gchar *value = nullptr;
    g_object_get(widget, name, &value, nullptr);
    std::string out = value != nullptr ? value : "";
    g_free(value);
    return out;
}

// The first widget at or below |widget| that |wanted| accepts, depth first.
template <class Wanted> GtkWidget *findWidget(GtkWidget *widget, const Wanted &wanted) {
    // The start widget is tested before its children, so the result can be |widget| itself.
    if (wanted(widget)) {
        return widget;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget *found = findWidget(child, wanted)) {
            return found;
        }
    }
    return nullptr;
}

// The entry at |position| of a menu bar (a GtkPopoverMenuBar), or null.
GtkWidget *barEntryAt(void *menuBar, int position) {
    // Counts from 0 along the siblings. A position past the last entry runs off the end and gives
    // null.
    GtkWidget *entry = gtk_widget_get_first_child(static_cast<GtkWidget *>(menuBar));
    for (int i = 0; i < position && entry != nullptr; ++i) {
        entry = gtk_widget_get_next_sibling(entry);
    }
    return entry;
}

// Whether |widget|'s window is the one the X server shows at the widget's middle.
bool shownAtItsMiddle(GtkWidget *widget) {
    // The question is put for the widget's own native, the surface it is drawn on, which for a
    // widget in a popover is the popover and not the window behind it.
    const auto at = screenOrigin(widget);
    return showsAt(
        gtk_widget_get_native(widget),
        at.x + gtk_widget_get_width(widget) / 2,
        at.y + gtk_widget_get_height(widget) / 2);
}

} // namespace

// Shift is pressed and released around each character that needs it, so '!' sends 42 down, 2 down,
// 2 up, 42 up. A character without a key throws when its turn comes, after the ones before it have
// been typed.
void typeText(const std::string &text) {
    constexpr unsigned leftShift = 42;
    for (char c : text) {
        auto [code, shift] = keyOf(c);
        if (shift) {
            pressKey(leftShift, true);
        }
        pressKey(code, true);
        pressKey(code, false);
        if (shift) {
            pressKey(leftShift, false);
        }
    }
}

// The pointer goes first because a button event carries no position of its own and lands wherever
// the pointer is.
void click(int x, int y) {
    movePointer(x, y);
    pressButton(1, true);
    pressButton(1, false);
}

bool clickView(platform::ui::View &view, std::chrono::milliseconds within) {
    GtkWidget *widget = shownControl(view, within);
    if (widget == nullptr) {
        return false;
    }
    const auto at = screenOrigin(widget);
    // A control of 80 x 30 with its origin at (100, 200) is clicked at (140, 215).
    click(at.x + gtk_widget_get_width(widget) / 2, at.y + gtk_widget_get_height(widget) / 2);
    return true;
}

bool clickSeen(void *gtkWidget, int x, int y, std::chrono::milliseconds within) {
    // The watch sits on the root, where the capture phase starts, so it sees the event before the
    // widgets below it. A widget that is in no window has no root and cannot be watched.
    auto *root = GTK_WIDGET(gtk_widget_get_root(static_cast<GtkWidget *>(gtkWidget)));
    if (root == nullptr) {
        return false;
    }
    // Looked at before anything handles it; 1 once the press came, 2 once the release came after it.
    int seen = 0;
    GtkEventController *watch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
    g_signal_connect(
        watch,
        "event",
        G_CALLBACK(+[](GtkEventControllerLegacy *, GdkEvent *event, gpointer data) {
            auto &seen = *static_cast<int *>(data);
            const auto type = gdk_event_get_event_type(event);
            if ((type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) && gdk_button_event_get_button(event) == 1) {
                // A release with no press before it leaves |seen| at 0, so the end of some earlier
                // click does not count. A new press sets it back to 1.
                seen = type == GDK_BUTTON_PRESS ? 1 : seen == 1 ? 2 : seen;
            }
            // FALSE lets the event travel on, so the widget under the pointer still gets its
            // click.
            return FALSE;
        }),
        &seen);
    // Kept past the window's end: a click may close it.
    g_object_ref(watch);
    // Adding the controller hands one reference to the widget; the extra one taken above stays
    // with this function. The watch must be in place before the click is sent, or the press could
    // pass unseen.
    gtk_widget_add_controller(root, watch);
    click(x, y);
    const bool whole = runMainUntil([&] { return seen == 2; }, within);
    // The controller is asked for its widget because |root| may be gone by now, in which case it
    // answers null. It must come off even after a timeout: its handler writes to the local |seen|,
    // which ends with this call.
    if (GtkWidget *on = gtk_event_controller_get_widget(watch); on != nullptr) {
        gtk_widget_remove_controller(on, watch);
    }
    g_object_unref(watch);
    return whole;
}

bool focusField(platform::ui::TextField &field, std::chrono::milliseconds within) {
    GtkWidget *entry = shownControl(field, within);
    if (entry == nullptr) {
        return false;
    }
    const auto at = screenOrigin(entry);
    // |within| is given anew to each of the three waits here (shown, clicked, focused), so with 5
    // s the call can take up to 15 s.
    if (!clickSeen(entry, at.x + gtk_widget_get_width(entry) / 2, at.y + gtk_widget_get_height(entry) / 2, within)) {
        return false;
    }
    return runMainUntil(
        [&] {
            // The focus may sit on a text widget inside the entry, so a descendant counts as well
            // as the entry itself.
            GtkWidget *focus = gtk_root_get_focus(gtk_widget_get_root(entry));
            return focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry));
        },
        within);
}

void *menuButtonNamed(void *gtkWindow, const std::string &name) {
    return findWidget(static_cast<GtkWidget *>(gtkWindow), [&name](GtkWidget *w) {
        // The type is tested along with the name, so another kind of widget with the same name is
        // passed over.
        return GTK_IS_MENU_BUTTON(w) && name == gtk_widget_get_name(w);
    });
}

void *widgetNamed(void *gtkWindow, const std::string &name) {
    // GTK gives a widget without a name of its own the name of its type, so searching for a type
    // name such as "GtkLabel" finds the first such widget.
    return findWidget(
        static_cast<GtkWidget *>(gtkWindow), [&name](GtkWidget *w) { return name == gtk_widget_get_name(w); });
}

bool chooseFromDropDown(void *dropDown, const std::string &text, std::chrono::milliseconds within) {
    auto *button = static_cast<GtkWidget *>(dropDown);
    // One deadline covers opening, scrolling and finding the entry; |left| gives what remains and
    // drops to zero or below once it has passed.
    const auto deadline = std::chrono::steady_clock::now() + within;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    const auto openList = [&] {
        // The list is a popover below the button in the widget tree. While closed it is still
        // there but unmapped, hence the second test.
        return findWidget(button, [](GtkWidget *w) { return GTK_IS_POPOVER(w) && gtk_widget_get_mapped(w); });
    };
    GtkWidget *list = nullptr;
    if (!runMainUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0; }, left())) {
        return false;
    }
    // Open once the list has its size: a list just mapped is not laid out yet. A click that came while the window
    // was still being raised or moved opens nothing: clicked again, where the button is by then.
    const auto opened = [&] { return (list = openList()) != nullptr && gtk_widget_get_height(list) > 0; };
    // There is at least one click, and each gets at most 2 s to work. With 5 s in all, the waits
    // are about 2, 2 and 1 s before the loop gives up.
    do {
        const auto at = screenOrigin(button);
        click(at.x + gtk_widget_get_width(button) / 2, at.y + gtk_widget_get_height(button) / 2);
    } while (!runMainUntil(opened, std::min<std::chrono::milliseconds>(left(), std::chrono::seconds(2))) &&
             left().count() > 0);
    // |list| holds the last look's result, so this also catches a list that was mapped when time
    // ran out but had no height yet.
    if (list == nullptr || gtk_widget_get_height(list) <= 0) {
        return false;
    }
    GtkWidget *scrolled = findWidget(list, [](GtkWidget *w) { return GTK_IS_SCROLLED_WINDOW(w); });
    if (scrolled == nullptr) {
        return false;
    }
    // The entry's label once it lies wholly inside the list's visible part; the wheel turned over the list until
    // then, towards the entry.
    GtkWidget *entry = nullptr;
    const auto visible = [&] {
        // Searched anew at each poll, because a GTK list reuses its row widgets while scrolling
        // and a label found earlier may by now show other text.
        entry = findWidget(list, [&text](GtkWidget *w) {
            return GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) && text == gtk_label_get_text(GTK_LABEL(w));
        });
        double y = 0;
        double x = 0;
        // |y| is the label's top measured from the top of the scrolled area. In an area 200 high,
        // a label 20 high at 190 would end at 210, so it does not count as visible and the wheel
        // goes on.
        return entry != nullptr && gtk_widget_get_width(entry) > 0 && gtk_widget_get_height(scrolled) > 0 &&
               gtk_widget_translate_coordinates(entry, scrolled, 0, 0, &x, &y) && y >= 0 &&
               y + gtk_widget_get_height(entry) <= gtk_widget_get_height(scrolled);
    };
    const auto listAt = screenOrigin(scrolled);
    const auto turn = [&](unsigned wheel) {
        // The wheel acts on what lies under the pointer, so the pointer is put over the list
        // before each notch. In X the wheel is a pair of buttons, 4 for up and 5 for down.
        movePointer(listAt.x + gtk_widget_get_width(scrolled) / 2, listAt.y + gtk_widget_get_height(scrolled) / 2);
        pressButton(wheel, true);
        pressButton(wheel, false);
    };
    // The list may open anywhere: back to its top first, then down to the entry.
    if (!runMainUntil(visible, std::chrono::milliseconds(300))) {
        auto *adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
        // The adjustment's value changes when GTK handles the wheel event, so the main loop gets
        // 30 ms after each notch before the value is read again.
        while (gtk_adjustment_get_value(adjustment) > gtk_adjustment_get_lower(adjustment) && left().count() > 0) {
            turn(4);
            (void)runMainUntil([] { return false; }, std::chrono::milliseconds(30));
        }
    }
    // One notch, then a look of up to 300 ms, so a short list is not scrolled past the entry
    // unseen. A text that is not in the list ends here when time is up.
    while (!runMainUntil(visible, std::chrono::milliseconds(300))) {
        if (left().count() <= 0) {
            return false;
        }
        turn(5);
    }
    // |entry| was set by the look that just succeeded. True means the click was sent; the caller
    // must wait for the choice to take effect.
    const auto entryAt = screenOrigin(entry);
    click(entryAt.x + gtk_widget_get_width(entry) / 2, entryAt.y + gtk_widget_get_height(entry) / 2);
    return true;
}

void *menuBarOf(void *gtkWindow) {
    return findWidget(static_cast<GtkWidget *>(gtkWindow), [](GtkWidget *w) { return GTK_IS_POPOVER_MENU_BAR(w); });
}

bool barEntryShown(void *menuBar, int position) {
    GtkWidget *entry = barEntryAt(menuBar, position);
    // The size and mapping tests come before the question to the X server, which needs a real
    // place to ask about.
    return entry != nullptr && gtk_widget_get_mapped(entry) && gtk_widget_get_width(entry) > 0 &&
           shownAtItsMiddle(entry);
}

void *openBarMenu(void *menuBar, int position, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // An attempt lasts at most 2 s, so a lost press leaves time for another. A shorter |within|
    // makes the attempt just as short.
    const auto attempt = std::min<std::chrono::milliseconds>(within, std::chrono::seconds(2));
    while (std::chrono::steady_clock::now() < deadline) {
        // Only once no other window lies over the entry: the pointer would go into that one (a streaming window
        // takes the keyboard when the pointer comes into it).
        GtkWidget *entry = barEntryAt(menuBar, position);
        // False for a missing entry too, so |entry| is not null past this point. Running the loop
        // for 50 ms lets GTK build the bar or handle a window change before the next look.
        if (!barEntryShown(menuBar, position)) {
            (void)runMainUntil([] { return false; }, std::chrono::milliseconds(50));
            continue;
        }
        // A menu that took longer than an attempt to come up is open now: another press would close it.
        const auto openMenu = [entry] {
            return findWidget(entry, [](GtkWidget *w) { return GTK_IS_POPOVER_MENU(w) && gtk_widget_get_mapped(w); });
        };
        if (auto *open = openMenu(); open != nullptr) {
            return open;
        }
        // Held for the attempt: a rebuild of the bar drops its entries.
        g_object_ref(entry);
        const auto at = screenOrigin(entry);
        // From outside the window onto the entry, so that the bar sees the pointer come; it takes a press for its
        // entry once it has seen the pointer over it.
        movePointer(0, 0);
        movePointer(at.x + gtk_widget_get_width(entry) / 2, at.y + gtk_widget_get_height(entry) / 2);
        GtkWidget *popover = nullptr;
        const bool over = runMainUntil(
            [&] {
                popover = openMenu();
                // Prelight is GTK's own sign that it has seen the pointer over the entry. The menu
                // may also come up with no press, which ends the wait as well.
                return popover != nullptr || (gtk_widget_get_state_flags(entry) & GTK_STATE_FLAG_PRELIGHT) != 0;
            },
            attempt);
        // Pressed only when the pointer was seen and no menu is open. In the other cases the outer
        // loop starts again with a fresh lookup of the entry.
        if (over && popover == nullptr) {
            pressButton(1, true);
            pressButton(1, false);
            (void)runMainUntil(
                [&] {
                    popover = openMenu();
                    return popover != nullptr;
                },
                attempt);
        }
        // |entry| must not be used after this. The popover is returned without a reference, so it
        // is good for as long as the bar keeps it.
        g_object_unref(entry);
        if (popover != nullptr) {
            return popover;
        }
    }
    return nullptr;
}

std::string barEntryState(void *menuBar, int position) {
    // Meant for use after a failure, so a missing bar or entry gives a message of its own. Nothing
    // here waits.
    if (menuBar == nullptr) {
        return "no menu bar";
    }
    GtkWidget *entry = barEntryAt(menuBar, position);
    if (entry == nullptr) {
        return "no entry " + std::to_string(position);
    }
    const auto at = screenOrigin(entry);
    const int width = gtk_widget_get_width(entry);
    const int height = gtk_widget_get_height(entry);
    const auto pointer = pointerPosition();
    // Reads like "entry 2 mapped 60x24 at (10, 5), pointer over it, its window shown there; the
    // pointer at (40, 17)".
    return "entry " + std::to_string(position) + (gtk_widget_get_mapped(entry) ? " mapped " : " not mapped ") +
           std::to_string(width) + "x" + std::to_string(height) + " at (" + std::to_string(at.x) + ", " +
           std::to_string(at.y) + ")" +
           ((gtk_widget_get_state_flags(entry) & GTK_STATE_FLAG_PRELIGHT) != 0 ? ", pointer over it" : "") +
           (shownAtItsMiddle(entry) ? ", its window shown there" : ", another window shown there") +
           "; the pointer at (" + std::to_string(pointer.x) + ", " + std::to_string(pointer.y) + ")";
}

std::vector<std::pair<std::string, std::string>> shownMenuEntries(void *popover) {
    std::vector<GtkWidget *> buttons;
    collectMenuButtons(static_cast<GtkWidget *>(popover), buttons);
    std::vector<std::pair<std::string, std::string>> out;
    for (GtkWidget *button : buttons) {
        // An entry without a shortcut still gets its pair, with an empty second string.
        out.emplace_back(property(button, "text"), property(button, "accel"));
    }
    return out;
}

bool clickMenuEntry(void *popover, const std::string &text, std::chrono::milliseconds within) {
    GtkWidget *wanted = nullptr;
    if (!runMainUntil(
            [&] {
                std::vector<GtkWidget *> buttons;
                collectMenuButtons(static_cast<GtkWidget *>(popover), buttons);
                for (GtkWidget *button : buttons) {
                    // The text must match exactly. The walk does not stop at a match, so of
                    // several entries with the same text the last one is taken.
                    if (property(button, "text") == text && gtk_widget_get_width(button) > 0) {
                        wanted = button;
                    }
                }
                return wanted != nullptr;
            },
            within)) {
        return false;
    }
    const auto at = screenOrigin(wanted);
    click(at.x + gtk_widget_get_width(wanted) / 2, at.y + gtk_widget_get_height(wanted) / 2);
    return true;
}

bool savePng(const std::vector<std::uint32_t> &pixels, int width, const std::filesystem::path &png) {
    // The width is tested before it divides. Pixels that do not fill whole rows are refused, such
    // as 7 pixels at a width of 3.
    if (width <= 0 || pixels.empty() || pixels.size() % static_cast<std::size_t>(width) != 0) {
        return false;
    }
    const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (auto p : pixels) {
        // Narrowing to a byte drops the higher bits: 0x112233 becomes 0x11, 0x22, 0x33, and
        // anything in the top byte is lost.
        rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    }
    // g_bytes_new copies the pixels, and the texture holds its own reference to the copy, so ours
    // can go at once. The row stride is width * 3, as the rows are packed without padding.
    GBytes *bytes = g_bytes_new(rgb.data(), rgb.size());
    GdkTexture *texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes, width * 3);
    g_bytes_unref(bytes);
    const bool saved = gdk_texture_save_to_png(texture, png.c_str());
    g_object_unref(texture);
    return saved;
}

} // namespace viewer::guitests
