#pragma once

#include <filesystem>

namespace platform::foundation {

// The program's own data folder: $QUORVEL_HOME when set and not empty, else
// $XDG_DATA_HOME/quorvel-client (an absolute XDG_DATA_HOME only), else ~/.local/share/quorvel-client
// with ~ from $HOME or the password database. Read anew on every call; nothing is created.
[[nodiscard]] std::filesystem::path homeFolder();

} // namespace platform::foundation
