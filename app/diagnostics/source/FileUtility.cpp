/*
 * Carries out the file operations with std::filesystem and turns outcomes the library reports
 * quietly, such as a folder that already exists or an item that is missing, into filesystem_error.
 */
#include "app/diagnostics/FileUtility.h"

namespace app {

namespace fs = std::filesystem;

std::vector<fs::path> FileUtility::contentsOfDirectory(const fs::path &at) {
    std::vector<fs::path> entries;
    for (const auto &entry : fs::directory_iterator(at)) {
        entries.push_back(entry.path());
    }
    return entries;
}

void FileUtility::createDirectory(const fs::path &at, bool withIntermediateDirectories) {
    if (withIntermediateDirectories) {
        fs::create_directories(at);
        return;
    }
    std::error_code error;
    // create_directory returns false without an error when the folder is already there, so that
    // case is given file_exists here.
    if (!fs::create_directory(at, error) && !error) {
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        throw fs::filesystem_error("cannot create the folder", at, error);
    }
}

void FileUtility::moveItem(const fs::path &at, const fs::path &to) {
    // A move never replaces what is there already.
    std::error_code error;
    // symlink_status sees a dangling link as an item too; a status that cannot be read also
    // refuses the move.
    if (fs::symlink_status(to, error).type() != fs::file_type::not_found) {
        throw fs::filesystem_error("cannot move the item", at, to, std::make_error_code(std::errc::file_exists));
    }
    fs::rename(at, to);
}

void FileUtility::removeItem(const fs::path &at) {
    // remove_all would just return 0 for a missing item.
    if (fs::symlink_status(at).type() == fs::file_type::not_found) {
        throw fs::filesystem_error(
            "cannot remove the item", at, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::remove_all(at);
}

} // namespace app
