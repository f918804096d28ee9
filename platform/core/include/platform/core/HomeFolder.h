#pragma once

#include <filesystem>

namespace platform::core {

// The program's own data folder: $QUORVEL_HOME when set and non-empty, else $XDG_DATA_HOME/quorvel-client (an
// absolute XDG_DATA_HOME only), else ~/.local/share/quorvel-client ($HOME, else the password database).
// Read on every call; never created here.
[[nodiscard]] std::filesystem::path homeFolder();

} // namespace platform::core
