#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A program's or a resource folder's information and resources. The information keys follow the
// names callers already use: "CFBundleName", "CFBundleDisplayName" (the name users see),
// "CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString". Resources are files "<name>.<type>" in the
// resource folder; string tables are JSON objects from key to text in "<table>.json". Immutable once made; any thread.
class Bundle {
public:
    using Info = std::map<std::string, std::string, std::less<>>;

    Bundle(Info info, std::filesystem::path resourceDirectory);

    // A folder of resources without information (such as a language's "en.lproj"); none when
    // |directory| is not a folder.
    [[nodiscard]] static std::shared_ptr<const Bundle> atPath(const std::filesystem::path &directory);

    // The program's bundle. Until setMain() it has the name "quorvel-client", the identifier
    // "com.quorvel.client", the project's version as both versions, and its resources in
    // $QUORVEL_RESOURCES, else in the folder "resources" beside the executable.
    [[nodiscard]] static std::shared_ptr<const Bundle> main();
    static void setMain(std::shared_ptr<const Bundle> bundle);
    [[nodiscard]] static std::shared_ptr<const Bundle> makeDefaultMain();

    [[nodiscard]] std::optional<std::string> infoValue(std::string_view key) const;
    [[nodiscard]] const Info &info() const { return info_; }
    [[nodiscard]] const std::filesystem::path &resourceDirectory() const { return resourceDirectory_; }

    // The file "<name>.<type>" (or "<name>" when |type| is empty) in the resource folder, when it exists.
    [[nodiscard]] std::optional<std::filesystem::path>
    pathForResource(std::string_view name, std::string_view type) const;

    // The bytes of the resource that pathForResource() names. Throws ResourceError: missing when there is no
    // such resource, unreadable when the file cannot be read (a folder among them).
    [[nodiscard]] std::string contentsOfResource(std::string_view name, std::string_view type) const;

    // The text of |key| in the string table |table|. A missing table or key gives |value|, or |key|
    // itself when |value| is empty. Tables are read once and kept.
    [[nodiscard]] std::string
    localizedString(std::string_view key, std::string_view value, std::string_view table) const;

private:
    struct TableCache;

    Info info_;
    std::filesystem::path resourceDirectory_;
    std::shared_ptr<TableCache> tables_;
};

} // namespace platform::foundation
