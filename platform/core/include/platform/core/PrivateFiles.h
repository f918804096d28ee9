#pragma once

#include <filesystem>
#include <system_error>

namespace platform::core {

// The program's own files (logs, metrics, settings, site data) are the user's alone, whatever the umask.

// Creates |folder| and every missing folder above it with mode 0700, and gives |folder| itself mode 0700 (folders
// above it that existed keep theirs). False, with |error| set, when it cannot.
bool createPrivateFolder(const std::filesystem::path &folder, std::error_code &error);

// Creates |file| empty when it is missing and gives it mode 0600, for writers that then open it by name. False,
// with |error| set, when it cannot; a symbolic link is not followed.
bool makePrivateFile(const std::filesystem::path &file, std::error_code &error);

} // namespace platform::core
