#include "platform/updater/Installation.h"
#include "platform/updater/UpdaterError.h"

#include "platform/foundation/FileIO.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::updater {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string &detail) {
    throw UpdaterError(UpdaterError::Code::extractionFailed, detail);
}

// libarchive's text for the last failure of |handle|; a failure may come without one.
std::string errorOf(archive *handle) {
    const char *text = archive_error_string(handle);
    return text == nullptr ? "unknown" : text;
}

// The size an entry's header gives, 0 when it gives none.
std::uint64_t declaredSize(archive_entry *entry) {
    return archive_entry_size_is_set(entry) != 0
               ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
               : 0;
}

// A relative path whose every component is a plain name: nothing above the staging folder can be named.
bool staysInside(const fs::path &path) {
    if (path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory()) {
        return false;
    }
    for (const auto &part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// A symbolic link's target, taken from the link's own folder, must stay inside as well.
bool linkStaysInside(const fs::path &entry, const std::string &target) {
    fs::path link(target);
    if (target.empty() || link.is_absolute()) {
        return false;
    }
    int depth = 0;
    for (const auto &part : entry.parent_path() / link) {
        if (part == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

// Each link's target, checked alone, can stay inside and still lead out through another link ("up" -> ".", "out" ->
// "up/.."), one that may come later in the archive: once every entry is in place, every link must resolve inside.
// One that resolves nowhere (a loop) cannot be shown to stay inside either.
void checkLinksResolveInside(const fs::path &staging) {
    std::error_code error;
    const fs::path inside = fs::canonical(staging, error);
    for (auto it = fs::recursive_directory_iterator(staging, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const bool link = it->is_symlink(error);
        if (error) {
            break;
        }
        if (!link) {
            continue;
        }
        const fs::path target = fs::read_symlink(it->path(), error);
        const fs::path resolved = error ? fs::path() : fs::weakly_canonical(it->path().parent_path() / target, error);
        const fs::path relative = resolved.lexically_relative(inside);
        if (error || relative.empty() || *relative.begin() == "..") {
            refuse("symbolic link leading outside: " + it->path().lexically_relative(staging).string());
        }
    }
    if (error) {
        refuse("cannot read the staging folder back: " + error.message());
    }
}

// Counts as entries the folders |relative|'s path brings into being that no earlier entry made, so that deep paths
// cannot create folders past the limit; a folder entry's own path is recorded as made.
void countFolders(
    const fs::path &relative,
    bool isFolder,
    std::unordered_set<std::string> &made,
    std::uint64_t &entries,
    const ExtractionLimits &limits) {
    const fs::path own = relative.filename().empty() ? relative.parent_path() : relative;
    fs::path prefix;
    for (const auto &part : own.parent_path()) {
        prefix /= part;
        if (made.insert(prefix.string()).second && ++entries > limits.maxEntries) {
            refuse("more than " + std::to_string(limits.maxEntries) + " entries, at " + relative.string());
        }
    }
    if (isFolder) {
        made.insert(own.string());
    }
}

void extractInto(archive *reader, const fs::path &staging, const ExtractionLimits &limits) {
    // Entries are written under the staging folder's absolute path, so libarchive's own absolute-path guard stays
    // off; the checks below refuse every entry that would leave the folder before anything is written for it.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), &archive_write_free);
    archive_write_disk_set_options(
        writer.get(),
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
            ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    std::uint64_t entries = 0;
    std::uint64_t total = 0; // the bytes the files reach, holes of sparse files included
    std::unordered_set<std::string> folders;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        if (++entries > limits.maxEntries) {
            refuse("more than " + std::to_string(limits.maxEntries) + " entries");
        }
        const char *name = archive_entry_pathname(entry);
        fs::path relative = fs::path(name == nullptr ? "" : name).lexically_normal();
        const auto tooLarge = [&] {
            refuse("more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked, at " + relative.string());
        };
        // The entry's bytes up to |end| count once each: its blocks, the holes between them and after the last.
        std::uint64_t reached = 0;
        const auto reach = [&](std::uint64_t end) {
            if (end <= reached) {
                return;
            }
            if (end - reached > limits.maxTotalBytes - total) {
                tooLarge();
            }
            total += end - reached;
            reached = end;
        };
        if (relative == ".") {
            // Nothing is written for it, but its data is still read through to reach the next entry.
            reach(declaredSize(entry));
            continue;
        }
        if (!staysInside(relative)) {
            refuse(std::string("entry outside the staging folder: ") + (name == nullptr ? "" : name));
        }
        if (archive_entry_hardlink(entry) != nullptr) {
            refuse("hard link entry: " + relative.string());
        }
        auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            if (target == nullptr || !linkStaysInside(relative, target)) {
                refuse("symbolic link pointing outside: " + relative.string());
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            refuse("unsupported entry type: " + relative.string());
        }
        countFolders(relative, type == AE_IFDIR, folders, entries, limits);
        if (declaredSize(entry) > limits.maxTotalBytes - total) {
            tooLarge();
        }
        // No set-user or set-group bits from a download, and folders the user can always enter, change and so
        // remove (a failed extraction, an installation replaced later).
        archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | (type == AE_IFDIR ? 0700 : 0));
        archive_entry_set_pathname(entry, (staging / relative).c_str());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            refuse("cannot write " + relative.string() + ": " + errorOf(writer.get()));
        }
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            reach(static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)) + size);
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                refuse("cannot write " + relative.string() + ": " + errorOf(writer.get()));
            }
        }
        if (read != ARCHIVE_EOF) {
            refuse("damaged archive: " + errorOf(reader));
        }
        // A sparse file's last hole runs to its size after its last block.
        if (type == AE_IFREG) {
            reach(declaredSize(entry));
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            refuse(std::string("cannot finish ") + relative.string());
        }
    }
    if (status != ARCHIVE_EOF) {
        refuse("damaged archive: " + errorOf(reader));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        refuse("cannot close the staging folder");
    }
    checkLinksResolveInside(staging);
}

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

// Copies the regular file |from| to |to|, which must not exist, with |mode|; both through close-on-exec descriptors.
std::error_code copyFile(const fs::path &from, const fs::path &to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return lastError();
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const auto error = lastError();
        ::close(in);
        return error;
    }
    std::error_code error;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? lastError() : std::error_code();
            break;
        }
        error = platform::foundation::writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        if (error) {
            break;
        }
    }
    // The mode exactly, whatever the umask.
    if (!error && ::fchmod(out, mode & 07777) != 0) {
        error = lastError();
    }
    if (::close(out) != 0 && !error) {
        error = lastError();
    }
    ::close(in);
    return error;
}

// Copies the tree |from| (folders, regular files and symbolic links, as extraction leaves them) to |to|, which must
// not exist, each with its mode, the links as links. Not std::filesystem::copy, which opens the files without
// close-on-exec: this runs beside the main thread, and a process started there meanwhile (a web engine's) would keep
// a handle on the new installation's files.
std::error_code copyTree(const fs::path &from, const fs::path &to) {
    std::error_code error;
    const auto copyFolder = [&](const fs::path &source, const fs::path &target) {
        const auto status = fs::status(source, error);
        if (!error && fs::create_directory(target, error) && !error) {
            fs::permissions(target, status.permissions(), error);
        } else if (!error) {
            error = std::make_error_code(std::errc::file_exists);
        }
    };
    copyFolder(from, to);
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path target = to / it->path().lexically_relative(from);
        const auto status = it->symlink_status(error);
        if (error) {
            break;
        }
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), target, error);
        } else if (fs::is_directory(status)) {
            copyFolder(it->path(), target);
        } else if (fs::is_regular_file(status)) {
            error = copyFile(it->path(), target, static_cast<mode_t>(status.permissions()));
        } else {
            error = std::make_error_code(std::errc::not_supported);
        }
        if (error) {
            break;
        }
    }
    return error;
}

bool ownedAndWritable(const fs::path &folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Makes |staging| and unpacks into it the archive |open| opens on a reader; on any failure removes it again.
template <typename Open> void extractWith(const fs::path &staging, const ExtractionLimits &limits, Open open) {
    std::error_code error;
    if (fs::exists(staging, error)) {
        refuse("the staging folder already exists");
    }
    if (!fs::create_directories(staging, error)) {
        refuse("cannot create the staging folder: " + error.message());
    }
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    try {
        if (open(reader.get()) != ARCHIVE_OK) {
            refuse("cannot open the archive: " + errorOf(reader.get()));
        }
        extractInto(reader.get(), staging, limits);
    } catch (...) {
        fs::remove_all(staging, error);
        throw;
    }
}

} // namespace

void extractArchive(const fs::path &archivePath, const fs::path &staging, ExtractionLimits limits) {
    extractWith(staging, limits, [&](archive *reader) {
        return archive_read_open_filename(reader, archivePath.c_str(), 64 * 1024);
    });
}

void extractArchiveBytes(std::span<const std::uint8_t> bytes, const fs::path &staging, ExtractionLimits limits) {
    extractWith(
        staging, limits, [&](archive *reader) { return archive_read_open_memory(reader, bytes.data(), bytes.size()); });
}

void swapInstallation(const fs::path &staging, const fs::path &installation) {
    const fs::path parent = installation.parent_path();
    if (!ownedAndWritable(installation) || !ownedAndWritable(parent)) {
        throw UpdaterError(UpdaterError::Code::installationNotOwned, installation.string());
    }
    const std::string suffix = "." + std::to_string(::getpid());
    const fs::path incoming = parent / ("." + installation.filename().string() + ".new" + suffix);
    const fs::path previous = parent / ("." + installation.filename().string() + ".old" + suffix);
    std::error_code error;
    fs::remove_all(incoming, error);
    fs::rename(staging, incoming, error);
    if (error) {
        // Another file system: copy beside the installation so that the swap itself is two renames.
        error = copyTree(staging, incoming);
        if (error) {
            fs::remove_all(incoming, error);
            throw UpdaterError(UpdaterError::Code::installationFailed, "cannot copy the update: " + error.message());
        }
        fs::remove_all(staging, error);
    }
    fs::rename(installation, previous, error);
    if (error) {
        fs::remove_all(incoming, error);
        throw UpdaterError(UpdaterError::Code::installationFailed, "cannot move the installation aside");
    }
    fs::rename(incoming, installation, error);
    if (error) {
        std::error_code ignored;
        fs::rename(previous, installation, ignored);
        fs::remove_all(incoming, ignored);
        throw UpdaterError(UpdaterError::Code::installationFailed, "cannot move the update in: " + error.message());
    }
    fs::remove_all(previous, error);
}

} // namespace platform::updater
