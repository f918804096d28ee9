#pragma once

#include <cstdlib>
#include <filesystem>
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

// Points QUORVEL_HOME and HOME into a temporary folder for the life of the object.
class TempHome {
public:
    TempHome() {
        ::setenv("QUORVEL_HOME", (folder_.path() / "home").c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
    }
    ~TempHome() { ::unsetenv("QUORVEL_HOME"); }

    [[nodiscard]] std::filesystem::path home() const { return folder_.path() / "home"; }
    [[nodiscard]] const std::filesystem::path &root() const { return folder_.path(); }

private:
    TempFolder folder_;
};

} // namespace testsupport
