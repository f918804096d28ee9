#pragma once

#include <filesystem>
#include <optional>

namespace platform::core {

// The user's home folder: $HOME when set and non-empty, else the password database's entry for this user; none
// without either. Read on every call. The one lookup of it for the C++ layers (the C runtime's is
// tazu_get_home_directory).
[[nodiscard]] std::optional<std::filesystem::path> userHomeFolder();

// The program's own data folder: $QUORVEL_HOME when set and non-empty, else $XDG_DATA_HOME/quorvel-client (an
// absolute XDG_DATA_HOME only), else ~/.local/share/quorvel-client ($HOME, else the password database).
// Read on every call; never created here.
[[nodiscard]] std::filesystem::path homeFolder();

} // namespace platform::core
