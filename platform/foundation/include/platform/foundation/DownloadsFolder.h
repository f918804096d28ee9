#pragma once

#include <filesystem>

namespace platform::foundation {

// Where the user's downloads go: $QUORVEL_DOWNLOADS when set and non-empty, else the desktop's download folder
// (GLib's G_USER_DIRECTORY_DOWNLOAD), else ~/Downloads. Never created here.
[[nodiscard]] std::filesystem::path downloadsFolder();

} // namespace platform::foundation
