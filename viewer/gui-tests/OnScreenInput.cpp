#include "OnScreenInput.h"

#include "X11Desktop.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <stdexcept>
#include <utility>

namespace viewer::guitests {

namespace {

using platform::async::runMainUntil;
using platform::ui::gtk::GtkBackend;

// Linux key codes of the characters typed on a US layout, and whether they take Shift.
std::pair<unsigned, bool> keyOf(char c) {
    static const std::string rows[] = {"1234567890-=", "qwertyuiop", "asdfghjkl;", "zxcvbnm,./"};
    static const unsigned firsts[] = {2, 16, 30, 44};
    static const std::string shifted = "!@#$%^&*()_+";
    for (int r = 0; r < 4; ++r) {
        if (auto at = rows[r].find(c); at != std::string::npos) {
            return {firsts[r] + static_cast<unsigned>(at), false};
        }
    }
    if (auto at = shifted.find(c); at != std::string::npos) {
        return {2 + static_cast<unsigned>(at), true};
    }
    if (c == ':') {
        return {39, true};
    }
    if (c == '?') {
        return {53, true};
    }
    if (c == '\n') {
        return {28, false};
    }
    throw std::invalid_argument(std::string("no key for ") + c);
}

} // namespace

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

void click(int x, int y) {
    movePointer(x, y);
    pressButton(1, true);
    pressButton(1, false);
}

bool clickView(platform::ui::View &view, std::chrono::milliseconds within) {
    GtkWidget *widget = nullptr;
    if (!runMainUntil(
            [&] {
                widget = static_cast<GtkWidget *>(GtkBackend::nativeControl(view));
                return widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0;
            },
            within)) {
        return false;
    }
    const auto at = screenOrigin(widget);
    click(at.x + gtk_widget_get_width(widget) / 2, at.y + gtk_widget_get_height(widget) / 2);
    return true;
}

bool focusField(platform::ui::TextField &field, std::chrono::milliseconds within) {
    if (!clickView(field, within)) {
        return false;
    }
    auto *entry = static_cast<GtkWidget *>(GtkBackend::nativeControl(field));
    return runMainUntil(
        [&] {
            GtkWidget *focus = gtk_root_get_focus(gtk_widget_get_root(entry));
            return focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry));
        },
        within);
}

bool savePng(const std::vector<std::uint32_t> &pixels, int width, const std::filesystem::path &png) {
    if (width <= 0 || pixels.empty() || pixels.size() % static_cast<std::size_t>(width) != 0) {
        return false;
    }
    const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (auto p : pixels) {
        rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    }
    GBytes *bytes = g_bytes_new(rgb.data(), rgb.size());
    GdkTexture *texture = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8, bytes, width * 3);
    g_bytes_unref(bytes);
    const bool saved = gdk_texture_save_to_png(texture, png.c_str());
    g_object_unref(texture);
    return saved;
}

} // namespace viewer::guitests
