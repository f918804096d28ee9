#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::foundation {

// An application's settings: one JSON object in one file. Every change is written through at once
// (temporary file, then rename), so a crash never leaves a half-written file. A file that cannot be
// read as a JSON object is moved aside to "<file>.corrupt" and the settings start empty. Any thread.
class UserDefaults {
public:
    // Settings kept in |file|; its folder is created on the first write.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The main bundle's settings, in "<home folder>/defaults/<bundle identifier>.json". Reopened
    // when the home folder has changed since the last call (tests point QUORVEL_HOME elsewhere).
    [[nodiscard]] static std::shared_ptr<UserDefaults> standard();

    // The settings file of |applicationId| under the home folder.
    [[nodiscard]] static std::filesystem::path fileFor(std::string_view applicationId);

    // Typed reads: none when the key is absent or holds another type (integers read as numbers too).
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> number(std::string_view key) const;
    [[nodiscard]] std::optional<Value> value(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const;

    void setString(std::string_view key, std::string value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setNumber(std::string_view key, double value);
    void setValue(std::string_view key, Value value);
    void remove(std::string_view key);

    // Writes what a failed earlier write left unsaved; true when the file holds every change.
    [[nodiscard]] bool synchronize();

    // The failure of the last write, or an empty error code.
    [[nodiscard]] std::error_code lastWriteError() const;

    [[nodiscard]] const std::filesystem::path &file() const { return file_; }

    // Whether the file held no JSON object at load; the settings then start empty.
    [[nodiscard]] bool heldNoObject() const { return heldNoObject_; }
    // Where such a file went: beside it, named by the first of ".corrupt", ".corrupt-2", ... ".corrupt-100" that no
    // earlier copy holds, so that no copy is overwritten; none when it could not be moved.
    [[nodiscard]] const std::optional<std::filesystem::path> &movedAside() const { return movedAside_; }
    static constexpr int maximumCorruptCopies = 100;

private:
    void load();
    void change(std::string_view key, std::optional<Value> value);
    void persistLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Value values_ = Value::emptyObject();
    bool dirty_ = false;
    std::error_code lastError_;
    bool heldNoObject_ = false;
    std::optional<std::filesystem::path> movedAside_;
};

} // namespace platform::foundation
