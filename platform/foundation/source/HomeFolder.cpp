#include "platform/foundation/HomeFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::foundation {

namespace {

const char *nonEmptyEnv(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::filesystem::path userHome() {
    if (const char *home = nonEmptyEnv("HOME")) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/tmp";
}

} // namespace

std::filesystem::path homeFolder() {
    if (const char *home = nonEmptyEnv("QUORVEL_HOME")) {
        return home;
    }
    if (const char *data = nonEmptyEnv("XDG_DATA_HOME")) {
        std::filesystem::path path(data);
        if (path.is_absolute()) { // the XDG rules say relative values are to be ignored
            return path / "quorvel-client";
        }
    }
    return userHome() / ".local" / "share" / "quorvel-client";
}

} // namespace platform::foundation
