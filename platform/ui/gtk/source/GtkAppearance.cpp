/*
 * Reduces GTK's two theme settings to one light or dark value and writes it to the model's
 * effective appearance, with the first reading and the later notifications going through the same
 * update step.
 */
#include "GtkAppearance.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Appearance.h"

#include <gtk/gtk.h>

#include <string>

namespace platform::ui::gtk {

namespace {

bool endsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Appearance appearanceOf(GtkSettings *settings) {
    gboolean preferDark = FALSE;
    gchar *theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    std::string name = theme != nullptr ? theme : "";
    g_free(theme);
    // Lower-cased first, so that a name such as "Adwaita-Dark" also matches "-dark".
    for (auto &c : name) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    return preferDark || endsWith(name, "-dark") || endsWith(name, ":dark") ? Appearance::dark : Appearance::light;
}

void update(GtkSettings *settings) {
    const Appearance now = appearanceOf(settings);
    // Going from one dark theme to another gives the same value, so nothing is set.
    if (effectiveAppearance().value() != now) {
        effectiveAppearance().set(now);
    }
}

} // namespace

void followGtkAppearance() {
    static bool following = false;
    GtkSettings *settings = gtk_settings_get_default();
    // Without a default display there are no settings: the flag then stays false, so that a later
    // call can still connect.
    if (following || settings == nullptr) {
        return;
    }
    following = true;
    auto changed = +[](GObject *object, GParamSpec *, gpointer) {
        platform::core::guardCallback("The GTK appearance handler", [object] { update(GTK_SETTINGS(object)); });
    };
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed), nullptr);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), nullptr);
    update(settings);
}

} // namespace platform::ui::gtk
