// libFuzzer target: an update archive's entries unpacked into a staging folder, the step after the download's
// signature has been checked. The first byte picks the input's form: bit 0 clear, the rest is the archive's bytes as
// downloaded; set, the rest describes entries (kind, permissions, a path of a few names among "..", "." and plain
// ones, a link's target, contents, a sparse file's holes) that libarchive writes as a pax, GNU tar, cpio or zip
// archive (bits 1-2), gzip'd when bit 3 is set. The second and third bytes set the limits (up to 63 entries and
// 127.5 KiB), so that the ceilings are within reach. The run stops when an extraction that succeeds leaves anything
// outside the staging folder, more than the limits, a hard link, a device, a set-user bit or a symbolic link that
// resolves outside, or a folder that cannot be removed; and when one that fails leaves anything behind or escapes as
// anything but the updater's error.
#include "platform/updater/Installation.h"
#include "platform/updater/UpdaterError.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;
using platform::updater::ExtractionLimits;

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// A folder of the run's own for each input, removed after it. Staging lies three folders down, so that an entry that
// climbs out of it by up to three levels still lands inside this folder, where the run sees it.
class Area {
public:
    Area() {
        std::string name = (fs::temp_directory_path() / "updater-archive-fuzz-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr);
        root_ = name;
        fs::create_directories(root_ / "1/2/3");
    }
    Area(const Area &) = delete;
    Area &operator=(const Area &) = delete;
    ~Area() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    [[nodiscard]] const fs::path &root() const { return root_; }
    [[nodiscard]] fs::path staging() const { return root_ / "1/2/3/staging"; }

private:
    fs::path root_;
};

// The bytes of the input in order; zero once they run out.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return size_ == 0; }
    std::uint8_t byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

// A path of one to six names from a few that matter to the checks.
std::string pathFrom(Input &input, bool absolute) {
    static constexpr std::array<const char *, 8> kNames{"a", "b", "sub", "..", ".", "", "lib", "a b"};
    std::string path = absolute ? "/" : "";
    const int count = input.byte() % 6 + 1;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            path += '/';
        }
        path += kNames[input.byte() % kNames.size()];
    }
    return path;
}

la_ssize_t appendTo(archive *, void *out, const void *buffer, std::size_t length) {
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(out);
    const auto *begin = static_cast<const std::uint8_t *>(buffer);
    bytes->insert(bytes->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
}

// The archive the entries described by |input| make.
std::vector<std::uint8_t> archiveOf(Input &input, std::uint8_t form) {
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    switch ((form >> 1) & 3) {
        case 0:
            archive_write_set_format_pax(writer.get());
            break;
        case 1:
            archive_write_set_format_gnutar(writer.get());
            break;
        case 2:
            archive_write_set_format_cpio_newc(writer.get());
            break;
        default:
            archive_write_set_format_zip(writer.get());
            break;
    }
    if ((form & 8) != 0) {
        archive_write_add_filter_gzip(writer.get());
    }
    check(archive_write_open2(writer.get(), &bytes, nullptr, appendTo, nullptr, nullptr) == ARCHIVE_OK);
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    while (!input.empty()) {
        archive_entry_clear(entry.get());
        const std::uint8_t kind = input.byte();
        const unsigned high = input.byte();
        archive_entry_set_perm(entry.get(), ((high << 8) | input.byte()) & 07777);
        archive_entry_set_pathname(entry.get(), pathFrom(input, (kind & 0x80) != 0).c_str());
        std::string contents;
        switch (kind % 7) {
            case 0: {
                const std::size_t length = input.byte() * std::size_t{64} + input.byte();
                contents.assign(length, static_cast<char>(input.byte()));
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(length));
                break;
            }
            case 1:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case 2:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), pathFrom(input, (kind & 0x40) != 0).c_str());
                break;
            case 3:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), pathFrom(input, (kind & 0x40) != 0).c_str());
                break;
            case 4: {
                // A file of mostly holes: one stretch of data somewhere in it. Its name ends in a plain one:
                // libarchive's pax writer reads before the name of a sparse file named only of "/" and ".".
                archive_entry_set_pathname(
                    entry.get(), (std::string(archive_entry_pathname(entry.get())) + "/hole").c_str());
                const la_int64_t size = input.byte() * la_int64_t{1024};
                const la_int64_t offset = input.byte() * la_int64_t{256};
                const la_int64_t length = input.byte();
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), size);
                if (offset + length <= size) {
                    archive_entry_sparse_add_entry(entry.get(), offset, length);
                    contents.assign(static_cast<std::size_t>(length), 'd');
                }
                break;
            }
            case 5:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
            default:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                archive_entry_set_rdev(entry.get(), ::makedev(1, 3));
                break;
        }
        const int written = archive_write_header(writer.get(), entry.get());
        if (written == ARCHIVE_FATAL) {
            break;
        }
        if (written >= ARCHIVE_WARN && !contents.empty()) {
            (void)archive_write_data(writer.get(), contents.data(), contents.size());
        }
    }
    (void)archive_write_close(writer.get());
    return bytes;
}

// Nothing in the run's folder but the folders above staging and what is inside staging.
void checkNothingOutside(const Area &area) {
    for (auto it = fs::recursive_directory_iterator(area.root()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &path = it->path();
        if (path == area.staging()) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path relative = path.lexically_relative(area.root());
        check(relative == "1" || relative == "1/2" || relative == "1/2/3");
    }
}

void checkWhatWasUnpacked(const fs::path &staging, const ExtractionLimits &limits) {
    const fs::path inside = fs::canonical(staging);
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    for (auto it = fs::recursive_directory_iterator(staging); it != fs::recursive_directory_iterator(); ++it) {
        ++entries;
        struct stat info {};
        check(::lstat(it->path().c_str(), &info) == 0);
        check((info.st_mode & (S_ISUID | S_ISGID)) == 0);
        if (S_ISREG(info.st_mode)) {
            check(info.st_nlink == 1);
            bytes += static_cast<std::uint64_t>(info.st_size);
        } else if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            const fs::path resolved =
                fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()), error);
            const fs::path relative = resolved.lexically_relative(inside);
            check(!error && !relative.empty() && *relative.begin() != "..");
        } else {
            check(S_ISDIR(info.st_mode));
        }
    }
    check(entries <= limits.maxEntries);
    check(bytes <= limits.maxTotalBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint8_t form = data[0];
    const ExtractionLimits limits{data[2] * std::uint64_t{512}, data[1] % 64u};
    Input input(data + 3, size - 3);
    const std::vector<std::uint8_t> archive =
        (form & 1) != 0 ? archiveOf(input, form) : std::vector<std::uint8_t>(data + 3, data + size);

    const Area area;
    const fs::path staging = area.staging();
    bool extracted = false;
    try {
        platform::updater::extractArchiveBytes(archive, staging, limits);
        extracted = true;
    } catch (const platform::updater::UpdaterError &error) {
        check(error.code() == platform::updater::UpdaterError::Code::extractionFailed);
    }
    std::error_code error;
    if (extracted) {
        checkWhatWasUnpacked(staging, limits);
    } else {
        check(!fs::exists(staging, error) && !error);
    }
    checkNothingOutside(area);
    fs::remove_all(staging, error);
    check(!error && !fs::exists(staging, error));
    return 0;
}
