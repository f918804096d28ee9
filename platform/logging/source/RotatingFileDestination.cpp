/*
 * Writes log lines to a live file and, once that file is big or old enough, renames it to a dated
 * archive and starts an empty one. A write checks size and age first, rotates if needed, then
 * appends the line; archiving also prunes the oldest archives. Destinations naming the same path
 * share one File through a registry of weak references, so they share its lock, its limits and its
 * rotation. I/O errors inside File are reported on standard error instead of reaching the caller.
 */
#include "platform/logging/RotatingFileDestination.h"

#include "platform/core/PrivateFiles.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::logging {

namespace fs = std::filesystem;

namespace {

// The live file's descriptor. Opened close-on-exec, in the one call that creates it: the processes the program
// starts (a web engine's among them) must never hold a handle on its log, not even one spawned by another thread
// between an open and a later fcntl. Log lines name the user and what they did: the file is theirs alone, 0600
// whatever the umask and whatever mode a file left there had (an archive keeps its mode).
class LogFileDescriptor {
public:
    LogFileDescriptor() = default;
    LogFileDescriptor(const LogFileDescriptor &) = delete;
    LogFileDescriptor &operator=(const LogFileDescriptor &) = delete;
    ~LogFileDescriptor() { close(); }

    // Opens |path| empty for appending, creating it; throws std::system_error when it cannot.
    void open(const fs::path &path) {
        close();
        int fd = -1;
        do {
            // O_TRUNC discards what is there, so contents worth keeping must be renamed away
            // first. O_APPEND puts each write at the current end even with a second writer, and
            // O_NOFOLLOW makes the call fail if the path itself is a symbolic link.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
        }
        // The mode given to open counts for a newly created file alone and is reduced by the
        // umask, so it is set again on the descriptor.
        if (::fchmod(fd, 0600) != 0) {
            // Saved first, as close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot make " + path.string() + " private");
        }
        fd_ = fd;
    }

    // Resets fd_ as it closes, so a repeated call, such as the destructor's after a rotation, does
    // nothing and cannot hit a reused descriptor number.
    void close() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

    // The file's size as it lies on disk (another writer may append to it too).
    [[nodiscard]] std::size_t size() const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read the size of the log file");
        }
        return static_cast<std::size_t>(info.st_size);
    }

    // Writes |text| whole: one system call unless the kernel takes it in parts.
    void write(std::string_view text) {
        if (const std::error_code error = platform::foundation::writeAll(fd_, text)) {
            throw std::system_error(error, "cannot write the log file");
        }
    }

private:
    int fd_ = -1;
};

} // namespace

// The state behind one path. The constructor and the public methods take mutex_; the private
// methods expect it to be held and do not lock.
class RotatingFileDestination::File {
public:
    File(fs::path path, const RotatingFileOptions &options)
        : path_(std::move(path)), maxSize_(options.maxFileSize), maxInterval_(options.maxTimeInterval),
          maxArchived_(options.maxArchivedFiles),
          clock_(options.clock ? options.clock : WallClock([] { return std::chrono::system_clock::now(); })) {
        std::lock_guard lock(mutex_);
        open();
    }

    void setMaxFileSize(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        maxSize_ = bytes;
    }

    void setMaxTimeInterval(std::chrono::seconds interval) {
        std::lock_guard lock(mutex_);
        maxInterval_ = interval;
    }

    void write(const std::string &line) {
        std::lock_guard lock(mutex_);
        try {
            // After a failed open, each write tries again, and lines are dropped until one
            // succeeds.
            if (!opened_) {
                open();
                if (!opened_) {
                    return;
                }
            }
            auto now = clock_();
            std::size_t size = file_.size();
            bool expired = now - startedAt_ >= maxInterval_;
            // The check looks at the size before this line is added, so a file can pass the limit
            // by its last line: with a limit of 20 and 11-byte lines, the writes see 0, 11 and 22,
            // and the third one rotates.
            if (size > 0 && (size >= maxSize_ || expired)) {
                rotate(now);
            } else if (expired) {
                startedAt_ = now; // an empty file is not worth an archive
            }
            std::string text;
            // Line and newline share one buffer so that they go out in one write and another
            // appender's text does not split them.
            text.reserve(line.size() + 1);
            text.append(line).push_back('\n');
            file_.write(text);
        } catch (const std::exception &e) {
            report(e.what());
        }
    }

private:
    void open() {
        std::error_code ec;
        (void)platform::core::createPrivateFolder(path_.parent_path(), ec);
        auto now = clock_();
        try {
            // A file left from before is archived because openPrivate truncates. On failure
            // file_size returns the largest unsigned value, which would pass the comparison, hence
            // the test of ec after it.
            if (fs::exists(path_, ec) && fs::file_size(path_, ec) > 0 && !ec) {
                archive(now);
            }
            openPrivate();
            opened_ = true;
            startedAt_ = now;
        } catch (const std::exception &e) {
            opened_ = false;
            report(e.what());
        }
    }

    void rotate(std::chrono::system_clock::time_point now) {
        file_.close();
        // Cleared before the steps that can throw: if openPrivate fails, the next write goes
        // through open() again instead of using a closed descriptor.
        opened_ = false;
        archive(now);
        openPrivate();
        opened_ = true;
        startedAt_ = now;
    }

    void openPrivate() { file_.open(path_); }

    // Moves the live file aside under its dated name and drops the oldest archives beyond the limit.
    void archive(std::chrono::system_clock::time_point now) {
        fs::path target = archivePath(now);
        std::error_code ec;
        fs::rename(path_, target, ec);
        if (ec) {
            report("cannot rotate " + path_.string() + ": " + ec.message());
            return;
        }
        prune();
    }

    fs::path archivePath(std::chrono::system_clock::time_point now) const {
        static const foundation::DateFormatter kSuffix(
            "'_'yyyy-MM-dd'_'HHmmss", foundation::DateFormatter::Zone::local);
        std::string base = path_.stem().string() + kSuffix.string(now);
        std::string extension = path_.extension().string();
        fs::path candidate = path_.parent_path() / (base + extension);
        std::error_code ec;
        // Rotations within one second get a counter: app_2026-12-16_180422.log, then the same name
        // with -1, then with -2.
        for (int n = 1; fs::exists(candidate, ec) && n < 10000; ++n) {
            candidate = path_.parent_path() / (base + "-" + std::to_string(n) + extension);
        }
        return candidate;
    }

    // Archive names: stem + "_yyyy-MM-dd_HHmmss" [+ "-N"] + extension. Returns the sort key, or none.
    std::optional<std::pair<std::string, long>> archiveKey(const std::string &name) const {
        std::string stem = path_.stem().string() + "_";
        std::string extension = path_.extension().string();
        // 17 is the length of the date part. For app.log the shortest archive name has 4 + 17 + 4
        // = 25 characters; checking this first keeps the substr and the index loop below within
        // bounds.
        if (name.size() < stem.size() + 17 + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
            return std::nullopt;
        }
        std::string middle = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        static constexpr std::string_view kShape = "dddd-dd-dd_dddddd";
        for (std::size_t i = 0; i < kShape.size(); ++i) {
            bool digit = std::isdigit(static_cast<unsigned char>(middle[i])) != 0;
            if (kShape[i] == 'd' ? !digit : middle[i] != kShape[i]) {
                return std::nullopt;
            }
        }
        long counter = 0;
        if (middle.size() > kShape.size()) {
            // Whatever follows the date must be a dash with at least one digit, so a name such as
            // app_2026-12-16_180422-old.log is left alone by pruning.
            if (middle[kShape.size()] != '-' || middle.size() == kShape.size() + 1) {
                return std::nullopt;
            }
            for (std::size_t i = kShape.size() + 1; i < middle.size(); ++i) {
                if (std::isdigit(static_cast<unsigned char>(middle[i])) == 0) {
                    return std::nullopt;
                }
                counter = counter * 10 + (middle[i] - '0');
                // Stops long digit runs before they can overflow; archivePath itself counts no
                // further than 9999.
                if (counter > 1'000'000) {
                    return std::nullopt;
                }
            }
        }
        // The counter is compared as a number, so -10 sorts after -2, which plain text order would
        // reverse.
        return std::make_pair(middle.substr(0, kShape.size()), counter);
    }

    void prune() {
        std::vector<std::pair<std::pair<std::string, long>, fs::path>> archives;
        std::error_code ec;
        // With the error code overloads, a folder that cannot be read ends the loop instead of
        // throwing.
        for (fs::directory_iterator it(path_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            if (auto key = archiveKey(it->path().filename().string())) {
                archives.emplace_back(*key, it->path());
            }
        }
        if (archives.size() <= maxArchived_) {
            return;
        }
        // Dates of fixed width sort by time as text, so the oldest come first: with 5 archives and
        // a limit of 3, the first 2 are removed.
        std::sort(archives.begin(), archives.end());
        std::size_t excess = archives.size() - maxArchived_;
        for (std::size_t i = 0; i < excess; ++i) {
            fs::remove(archives[i].second, ec);
        }
    }

    void report(const std::string &what) {
        // One message per File: a disk that stays full would otherwise produce one for each line.
        if (!reported_) {
            reported_ = true;
            std::fprintf(stderr, "log file %s: %s\n", path_.string().c_str(), what.c_str());
        }
    }

    std::mutex mutex_;
    fs::path path_;
    LogFileDescriptor file_;
    bool opened_ = false;
    bool reported_ = false;
    std::chrono::system_clock::time_point startedAt_;
    std::size_t maxSize_;
    std::chrono::seconds maxInterval_;
    std::size_t maxArchived_;
    WallClock clock_;
};

namespace {

std::mutex g_filesMutex;
// Weak references let a File close with its last destination. The map is never destroyed, so
// destinations that die during static destruction can still use it.
std::map<fs::path, std::weak_ptr<RotatingFileDestination::File>> &files() {
    static auto *registry = new std::map<fs::path, std::weak_ptr<RotatingFileDestination::File>>();
    return *registry;
}

// Gives different spellings of a path one registry key: logs/../app.log and app.log match.
// Symbolic links are not resolved, and if no absolute path can be formed the given one is used.
fs::path normalised(const fs::path &path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

} // namespace

RotatingFileDestination::RotatingFileDestination(RotatingFileOptions options)
    : Destination(options.identifier), path_(normalised(options.path)) {
    std::lock_guard lock(g_filesMutex);
    auto &registry = files();
    // A later destination for the same path adopts the open File; the limits and clock in its own
    // options are then not applied.
    file_ = registry[path_].lock();
    if (!file_) {
        file_ = std::make_shared<File>(path_, options);
        registry[path_] = file_;
    }
}

RotatingFileDestination::~RotatingFileDestination() {
    std::lock_guard lock(g_filesMutex);
    auto &registry = files();
    auto found = registry.find(path_);
    // file_ is still alive in the destructor body, so a count of 1 means this is the last
    // destination, while 2 means another one still needs the entry.
    if (found != registry.end() && found->second.use_count() <= 1) {
        registry.erase(found);
    }
}

const fs::path &RotatingFileDestination::path() const noexcept {
    return path_;
}

void RotatingFileDestination::setMaxFileSize(std::size_t bytes) {
    file_->setMaxFileSize(bytes);
}

void RotatingFileDestination::setMaxTimeInterval(std::chrono::seconds interval) {
    file_->setMaxTimeInterval(interval);
}

void RotatingFileDestination::write(std::string line) {
    file_->write(line);
}

} // namespace platform::logging
