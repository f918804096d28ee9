#include "platform/foundation/PropertyListUtility.h"
#include "platform/foundation/RecordCodingUtility.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/HomeFolder.h"
#include "platform/foundation/ResourceError.h"

namespace platform::foundation {

std::string detail::readWholeFile(const std::filesystem::path &path) {
    std::string text;
    std::error_code error = platform::foundation::readFile(path, text);
    if (error) {
        throw std::filesystem::filesystem_error("cannot read the file", path, error);
    }
    return text;
}

std::optional<std::filesystem::path> PropertyListUtility::fileFor(std::string_view plistName) {
    // The name becomes a file name: nothing that could step out of the documents folder.
    if (plistName.empty() || plistName.find('/') != std::string_view::npos || plistName == "." || plistName == ".." ||
        plistName.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::filesystem::path home = platform::foundation::homeFolder();
    if (home.empty()) {
        return std::nullopt;
    }
    return home / "Documents" / (std::string(plistName) + ".plist");
}

bool PropertyListUtility::copyPListFromBundle(std::string_view plistName) {
    std::optional<std::filesystem::path> file = fileFor(plistName);
    if (!file) {
        return false;
    }
    std::string contents;
    try {
        contents = platform::foundation::Bundle::main()->contentsOfResource(plistName, "plist");
    } catch (const platform::foundation::ResourceError &) {
        return false;
    }
    return writeText(plistName, contents);
}

std::optional<std::string> PropertyListUtility::readText(std::string_view plistName) {
    std::optional<std::filesystem::path> file = fileFor(plistName);
    if (!file) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::exists(*file, error) && !copyPListFromBundle(plistName)) {
        return std::nullopt;
    }
    std::string text;
    if (platform::foundation::readFile(*file, text)) {
        return std::nullopt;
    }
    return text;
}

bool PropertyListUtility::writeText(std::string_view plistName, const std::string &text) {
    std::optional<std::filesystem::path> file = fileFor(plistName);
    if (!file) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file->parent_path(), error);
    if (error) {
        return false;
    }
    return !platform::foundation::writeFileAtomically(*file, text);
}

} // namespace platform::foundation
