/*
 * Picks the downloads folder from the first source that has one: the environment variable, the
 * desktop's setting through GLib, the home folder, and at last a relative path. It doesn't check
 * that the folder exists.
 */
#include "platform/foundation/DownloadsFolder.h"

#include "platform/foundation/HomeFolder.h"

#include <glib.h>

#include <cstdlib>

namespace platform::foundation {

std::filesystem::path downloadsFolder() {
    if (const char *set = std::getenv("QUORVEL_DOWNLOADS"); set != nullptr && *set != '\0') {
        return set;
    }
    if (const char *desktop = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); desktop != nullptr && *desktop) {
        return desktop;
    }
    if (const std::optional<std::filesystem::path> home = platform::core::userHomeFolder()) {
        return *home / "Downloads";
    }
    return "Downloads";
}

} // namespace platform::foundation
