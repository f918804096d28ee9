#pragma once

#include <glib-object.h>

namespace platform::ui::gtk {

// Hands |data| to |object| under |key|: deleted when the object is finalised or the key is set again.
template <class T> void attachOwned(gpointer object, const char *key, T *data) {
    g_object_set_data_full(
        G_OBJECT(object), key, data, +[](gpointer owned) { delete static_cast<T *>(owned); });
}

} // namespace platform::ui::gtk
