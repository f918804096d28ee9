/*
 * Loads the config and credentials files into one merged C profile collection and gives access to
 * its sections, properties and sub-properties. make resolves both paths, reads both files and
 * merges them; the resulting object owns the collection. Sections and properties are raw pointers
 * into that collection, so each carries a shared pointer that keeps the configuration alive.
 * Lookups that find nothing return nullopt.
 */
#include "runtimekit/FileBasedConfiguration.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/TAZUString.h"

#include <platform/foundation/Text.h>

#include <tazu/common/error.h>
#include <tazu/common/string.h>
#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

namespace runtimekit {

namespace {

// The two deleters here free C objects when a later step throws, which lets make bail out at any
// point without clean-up code.
struct StringDeleter {
    void operator()(tazu_string *string) const { tazu_string_destroy(string); }
};
using OwnedString = std::unique_ptr<tazu_string, StringDeleter>;

struct CollectionDeleter {
    void operator()(tazu_profile_collection *collection) const { tazu_profile_collection_release(collection); }
};
using OwnedCollection = std::unique_ptr<tazu_profile_collection, CollectionDeleter>;

using PathGetter = tazu_string *(*)(tazu_allocator *, const tazu_byte_cursor *);

// Asks the getter for a path. Without an override it receives a null cursor and chooses the path
// itself; an empty override is still passed as an override.
OwnedString resolvedPath(PathGetter getter, const std::optional<std::string> &overridePath) {
    tazu_byte_cursor cursor{};
    if (overridePath) {
        cursor = tazu_byte_cursor_from_array(overridePath->c_str(), overridePath->size());
    }
    OwnedString path(getter(processAllocator(), overridePath ? &cursor : nullptr));
    if (!path) {
        CommonRunTimeError::throwLastError();
    }
    return path;
}

// The file's collection; NULL for a file that cannot be read or parsed, which merges as an empty one. A file the
// parser refuses (too large, a control character or an overlong value) fails the whole configuration, naming the
// file and the line.
OwnedCollection collectionOf(const tazu_string *path, tazu_profile_source_type source) {
    OwnedCollection collection(tazu_profile_collection_new_from_file(processAllocator(), path, source));
    if (!collection) {
        // Read at once, since a later C call could replace the last error. Codes other than the
        // two below are swallowed and the null collection is returned.
        const int code = tazu_last_error();
        if (code == TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE || code == TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE) {
            throw CommonRunTimeError(CRTError(code, std::string_view(tazu_profile_last_refusal())));
        }
    }
    return collection;
}

} // namespace

// Either path failing to resolve throws, whereas an unreadable file does not: with only one
// readable file, the merge gets null for the other and the result holds the readable one's
// contents.
std::shared_ptr<FileBasedConfiguration> FileBasedConfiguration::make(
    const std::optional<std::string> &configFilePath, const std::optional<std::string> &credentialsFilePath) {
    OwnedString credentialsPath = resolvedPath(tazu_get_credentials_file_path, credentialsFilePath);
    OwnedString configPath = resolvedPath(tazu_get_config_file_path, configFilePath);
    OwnedCollection config = collectionOf(configPath.get(), TAZU_PROFILE_SOURCE_CONFIG);
    OwnedCollection credentials = collectionOf(credentialsPath.get(), TAZU_PROFILE_SOURCE_CREDENTIALS);
    // The two source collections are still owned here and are released on return; only the merged
    // one lives on.
    OwnedCollection merged(tazu_profile_collection_new_from_merge(processAllocator(), config.get(), credentials.get()));
    if (!merged) {
        CommonRunTimeError::throwLastError();
    }
    // release gives up the local ownership, and the new object's destructor releases the
    // collection from then on.
    return std::make_shared<FileBasedConfiguration>(Passkey{}, merged.release());
}

FileBasedConfiguration::~FileBasedConfiguration() {
    tazu_profile_collection_release(rawValue_);
}

std::optional<FileBasedConfiguration::Section>
FileBasedConfiguration::getSection(std::string_view name, SectionType sectionType) const {
    TAZUString cName(name);
    const tazu_profile *section = tazu_profile_collection_get_section(
        rawValue_, static_cast<tazu_profile_section_type>(sectionType), cName.rawValue());
    if (section == nullptr) {
        return std::nullopt;
    }
    // shared_from_this needs an object already held by a shared pointer, which make provides. It
    // lets a section outlive the caller's own pointer to the configuration.
    return Section(section, shared_from_this());
}

std::string FileBasedConfiguration::defaultProfileName() {
    // The null argument means that no override is given, so the name is left to the C library's
    // choice.
    OwnedString name(tazu_get_profile_name(processAllocator(), nullptr));
    if (!name) {
        CommonRunTimeError::throwLastError();
    }
    return stringFromTazuString(name.get());
}

std::string
FileBasedConfiguration::resolveConfigPath(SourceType sourceType, const std::optional<std::string> &overridePath) {
    PathGetter getter = sourceType == SourceType::config ? tazu_get_config_file_path : tazu_get_credentials_file_path;
    // The temporary path lives until the end of this statement, long enough to be copied into the
    // result.
    return stringFromTazuString(resolvedPath(getter, overridePath).get());
}

std::string FileBasedConfiguration::Section::name() const {
    return stringFromTazuString(tazu_profile_get_name(rawValue_));
}

std::optional<FileBasedConfiguration::Property>
FileBasedConfiguration::Section::getProperty(std::string_view name) const {
    TAZUString cName(name);
    const tazu_profile_property *property = tazu_profile_get_property(rawValue_, cName.rawValue());
    if (property == nullptr) {
        return std::nullopt;
    }
    // The property points into the same collection, so it shares ownership of the configuration
    // too, not of the section.
    return Property(property, fileBasedConfiguration_);
}

std::size_t FileBasedConfiguration::Section::propertyCount() const {
    return tazu_profile_get_property_count(rawValue_);
}

std::string FileBasedConfiguration::Property::value() const {
    return stringFromTazuString(tazu_profile_property_get_value(rawValue_));
}

// nullopt has two meanings here: the sub-property does not exist, or its bytes are not valid
// UTF-8.
std::optional<std::string> FileBasedConfiguration::Property::getSubProperty(std::string_view name) const {
    TAZUString cName(name);
    const tazu_string *value = tazu_profile_property_get_sub_property(rawValue_, cName.rawValue());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string_view bytes(tazu_string_c_str(value), value->len);
    if (!platform::foundation::isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

std::size_t FileBasedConfiguration::Property::subPropertyCount() const {
    return tazu_profile_property_get_sub_property_count(rawValue_);
}

} // namespace runtimekit
