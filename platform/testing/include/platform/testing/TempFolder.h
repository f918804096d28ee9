#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points QUORVEL_HOME and HOME into a temporary folder for the life of the object; both get back the values they
// had before (or none) at its end, so that a later test of the same process never writes into a folder that is gone.
class TempHome {
public:
    TempHome() : savedQuorvelHome_(saved("QUORVEL_HOME")), savedHome_(saved("HOME")) {
        ::setenv("QUORVEL_HOME", (folder_.path() / "home").c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
    }
    ~TempHome() {
        restore("QUORVEL_HOME", savedQuorvelHome_);
        restore("HOME", savedHome_);
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    [[nodiscard]] std::filesystem::path home() const { return folder_.path() / "home"; }
    [[nodiscard]] const std::filesystem::path &root() const { return folder_.path(); }

private:
    static std::optional<std::string> saved(const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char *name, const std::optional<std::string> &value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::optional<std::string> savedQuorvelHome_;
    std::optional<std::string> savedHome_;
    TempFolder folder_;
};

} // namespace testsupport
