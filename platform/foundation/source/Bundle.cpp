/*
 * Finds an application's resources in one folder and answers questions about its info values and
 * translated strings. A process-wide main bundle is built on first use, or replaced, under a
 * global mutex. Resource lookups run from a checked name to a path to the file's contents, and
 * string tables are JSON resources read through that same route. Each table is parsed once and
 * kept in a cache with its own mutex.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/ResourceError.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#ifndef QUORVEL_PROJECT_VERSION
#error "QUORVEL_PROJECT_VERSION must be defined by the build"
#endif

namespace platform::foundation {

// Held by pointer, so the const localizedString can fill it. The mutex guards the map; an empty
// inner map also records a table that could not be read.
struct Bundle::TableCache {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> tables;
};

namespace {

std::mutex gMainMutex;
std::shared_ptr<const Bundle> gMain;

// Asks Linux for the running program's own path. If that fails, the current directory is used, and
// if that fails too the path is empty.
std::filesystem::path executableDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

} // namespace

Bundle::Bundle(Info info, std::filesystem::path resourceDirectory)
    : info_(std::move(info)), resourceDirectory_(std::move(resourceDirectory)),
      tables_(std::make_shared<TableCache>()) {}

// Gives null when the path is not a directory or can't be examined. The info is empty, so
// infoValue finds nothing in such a bundle.
std::shared_ptr<const Bundle> Bundle::atPath(const std::filesystem::path &directory) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        return nullptr;
    }
    return std::make_shared<const Bundle>(Info{}, directory);
}

std::shared_ptr<const Bundle> Bundle::makeDefaultMain() {
    Info info{
        {"CFBundleName", "quorvel-client"},
        {"CFBundleDisplayName", "Quorvel"},
        {"CFBundleIdentifier", "com.quorvel.client"},
        {"CFBundleVersion", QUORVEL_PROJECT_VERSION},
        {"CFBundleShortVersionString", QUORVEL_PROJECT_VERSION},
    };
    // A variable that is set but empty counts as unset.
    const char *resources = std::getenv("QUORVEL_RESOURCES");
    std::filesystem::path folder = resources != nullptr && resources[0] != '\0' ? std::filesystem::path(resources)
                                                                                : executableDirectory() / "resources";
    return std::make_shared<const Bundle>(std::move(info), std::move(folder));
}

// Callers get shared ownership, so a bundle in use outlives its replacement by setMain. After
// setMain with null, the next call builds the default again.
std::shared_ptr<const Bundle> Bundle::main() {
    std::lock_guard lock(gMainMutex);
    if (!gMain) {
        gMain = makeDefaultMain();
    }
    return gMain;
}

void Bundle::setMain(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(gMainMutex);
    gMain = std::move(bundle);
}

std::optional<std::string> Bundle::infoValue(std::string_view key) const {
    auto it = info_.find(key);
    if (it == info_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    // A name must be a single path component, so the file is looked up directly in the resource
    // folder.
    if (name.empty() || name.find('/') != std::string_view::npos || type.find('/') != std::string_view::npos ||
        name == "." || name == "..") {
        return std::nullopt;
    }
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    std::filesystem::path path = resourceDirectory_ / file;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return std::nullopt;
    }
    return path;
}

std::string Bundle::contentsOfResource(std::string_view name, std::string_view type) const {
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    std::optional<std::filesystem::path> path = pathForResource(name, type);
    if (!path) {
        // A name that pathForResource refuses is reported as missing too.
        throw ResourceError(ResourceError::Kind::missing, std::move(file), resourceDirectory_);
    }
    std::string contents;
    if (std::error_code error = readFile(*path, contents)) {
        throw ResourceError(ResourceError::Kind::unreadable, std::move(file), resourceDirectory_, error.message());
    }
    return contents;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    // Held while the file is read, so concurrent callers wait and a table is loaded only once.
    // Later changes to the file are not noticed by this bundle.
    std::lock_guard lock(tables_->mutex);
    auto it = tables_->tables.find(table);
    if (it == tables_->tables.end()) {
        std::map<std::string, std::string, std::less<>> entries;
        try {
            Value parsed = readJson(contentsOfResource(table, "json"));
            if (const Value::Object *object = parsed.ifObject()) {
                for (const auto &[k, v] : *object) {
                    // Entries that aren't strings are skipped, and a lookup of their key then
                    // falls back as for an unknown one.
                    if (const std::string *s = v.ifString()) {
                        entries.emplace(k, *s);
                    }
                }
            }
        } catch (const Error &) {
            // A missing or unreadable table behaves as an empty one.
        }
        it = tables_->tables.emplace(std::string(table), std::move(entries)).first;
    }
    auto entry = it->second.find(key);
    if (entry != it->second.end()) {
        return entry->second;
    }
    // With no entry the caller's value is the answer, or the key itself if that value is empty.
    return std::string(value.empty() ? key : value);
}

} // namespace platform::foundation
