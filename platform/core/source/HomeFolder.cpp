#include "platform/core/HomeFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::core {
namespace {

const char *nonEmptyEnv(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return nullptr;
    }
    return value;
}

} // namespace

std::optional<std::filesystem::path> userHomeFolder() {
    if (const char *home = nonEmptyEnv("HOME")) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::nullopt;
}

std::filesystem::path homeFolder() {
    if (const char *home = nonEmptyEnv("QUORVEL_HOME")) {
        return home;
    }
    if (const char *data = nonEmptyEnv("XDG_DATA_HOME")) {
        std::filesystem::path path(data);
        if (path.is_absolute()) { // relative values are to be ignored, as the XDG rules say
            return path / "quorvel-client";
        }
    }
    // No home at all (a stripped container): the working directory is the only place left.
    const std::filesystem::path home = userHomeFolder().value_or(std::filesystem::current_path());
    return home / ".local" / "share" / "quorvel-client";
}

} // namespace platform::core
