#pragma once

#include "platform/logging/Destination.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

namespace platform::logging {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct RotatingFileOptions {
    std::filesystem::path path;
    std::string identifier;
    std::size_t maxFileSize = 1'048'576;
    std::chrono::seconds maxTimeInterval{600};
    std::size_t maxArchivedFiles = 10;
    // The time that decides rotation and names archives; the system clock when empty.
    WallClock clock;
};

// A log file that rotates before a write once it holds maxFileSize bytes or once maxTimeInterval has passed
// since it was started. The rotated file keeps its base name with the suffix "_yyyy-MM-dd_HHmmss" (local time
// of the rotation) before its extension, beside the live file; should that name be taken, "-1", "-2", ... is
// added so that no archive is overwritten. At most maxArchivedFiles archives are kept, the oldest removed.
//
// A file that already holds records when the process first opens it is archived the same way, not
// truncated. Destinations for the same path in one process share the open file and its rotation.
// I/O errors are reported once on standard error and logging goes on.
class RotatingFileDestination final : public Destination {
public:
    explicit RotatingFileDestination(RotatingFileOptions options);
    ~RotatingFileDestination() override;

    [[nodiscard]] const std::filesystem::path &path() const noexcept;
    // Changes the limits of the shared file; they apply from the next write.
    void setMaxFileSize(std::size_t bytes);
    void setMaxTimeInterval(std::chrono::seconds interval);

    class File;

protected:
    void write(std::string line) override;

private:
    std::filesystem::path path_;
    std::shared_ptr<File> file_;
};

} // namespace platform::logging
