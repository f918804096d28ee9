#include "platform/foundation/DownloadsFolder.h"

#include <glib.h>

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace platform::foundation {

std::filesystem::path downloadsFolder() {
    if (const char *set = std::getenv("QUORVEL_DOWNLOADS"); set != nullptr && *set != '\0') {
        return set;
    }
    if (const char *desktop = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); desktop != nullptr && *desktop) {
        return desktop;
    }
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / "Downloads";
    }
    if (const passwd *pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return std::filesystem::path(pw->pw_dir) / "Downloads";
    }
    return "Downloads";
}

} // namespace platform::foundation
