/*
 * Keeps settings as one JSON object in memory, backed by a file named after the application id.
 * The constructor loads the file once; from then on getters answer from memory, and setters go
 * through change, which edits the object and rewrites the file straight away. One mutex guards the
 * values, the dirty flag and the last error. A failed write is not thrown: memory keeps the new
 * value, and synchronize can try again.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/core/PrivateFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/HomeFolder.h"
#include "platform/foundation/JsonCoding.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>

namespace platform::foundation {

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::filesystem::path UserDefaults::fileFor(std::string_view applicationId) {
    return homeFolder() / "defaults" / (std::string(applicationId) + ".json");
}

// The shared store is tied to its file path. When the main bundle's identifier changes, the next
// call builds a store for the new file, while callers still holding the earlier pointer go on
// using the old one.
std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static std::mutex mutex;
    static std::shared_ptr<UserDefaults> current;
    std::string id = Bundle::main()->infoValue("CFBundleIdentifier").value_or("com.quorvel.client");
    std::filesystem::path file = fileFor(id);
    std::lock_guard lock(mutex);
    if (!current || current->file() != file) {
        current = std::make_shared<UserDefaults>(file);
    }
    return current;
}

// Runs from the constructor, before another thread can reach the object, so it takes no lock. A
// read error of whatever kind leaves the settings empty.
void UserDefaults::load() {
    std::string text;
    std::error_code error = readFile(file_, text);
    if (error) {
        return; // no file yet: empty settings
    }
    try {
        Value parsed = readJson(text);
        // Valid JSON that is not an object, such as a list, falls through and is moved aside just
        // like text that does not parse.
        if (parsed.ifObject() != nullptr) {
            values_ = std::move(parsed);
            return;
        }
    } catch (const DecodingError &) {
    }
    // Keep the unreadable file for inspection rather than overwriting it on the next change, under a name no earlier
    // copy has: ".corrupt", then ".corrupt-2" and on.
    heldNoObject_ = true;
    for (int n = 1; n <= maximumCorruptCopies; ++n) {
        std::filesystem::path aside = file_;
        aside += n == 1 ? std::string(".corrupt") : ".corrupt-" + std::to_string(n);
        // RENAME_NOREPLACE makes the check and the rename one step, so an earlier copy cannot be
        // overwritten even if another process takes the name in between. EEXIST moves on to the
        // next number; another error ends the attempt with the file left in place.
        if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            movedAside_ = aside;
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

// Returns a copy, because a pointer into values_ could dangle as soon as the lock is released and
// another thread changes the settings.
std::optional<Value> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value *found = values_.find(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != nullptr;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value *found = values_.find(key);
    if (found == nullptr || found->ifString() == nullptr) {
        return std::nullopt;
    }
    return *found->ifString();
}

// The typed getters do not convert: a stored string "true" or integer 1 gives nullopt here, the
// same as a missing key.
std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value *found = values_.find(key);
    if (found == nullptr || found->ifBool() == nullptr) {
        return std::nullopt;
    }
    return *found->ifBool();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value *found = values_.find(key);
    if (found == nullptr || found->ifInteger() == nullptr) {
        return std::nullopt;
    }
    return *found->ifInteger();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value *found = values_.find(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (const double *d = found->ifReal()) {
        return *d;
    }
    // A number stored as an integer is also accepted, so 5 reads as 5.0. Integers beyond 2^53 may
    // be rounded.
    if (const std::int64_t *i = found->ifInteger()) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

void UserDefaults::setString(std::string_view key, std::string value) {
    change(key, Value(std::move(value)));
}
void UserDefaults::setBool(std::string_view key, bool value) {
    change(key, Value(value));
}
void UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    change(key, Value(value));
}
void UserDefaults::setNumber(std::string_view key, double value) {
    // JSON holds no NaN or infinity; such a value is not stored.
    if (std::isfinite(value)) {
        change(key, Value(value));
    }
}
void UserDefaults::setValue(std::string_view key, Value value) {
    // Setting null means removing the key.
    if (value.isNull()) {
        change(key, std::nullopt);
        return;
    }
    change(key, std::move(value));
}
void UserDefaults::remove(std::string_view key) {
    change(key, std::nullopt);
}

// An empty optional removes the key. Removing a key that is absent returns early, so it neither
// marks the settings dirty nor touches the file.
void UserDefaults::change(std::string_view key, std::optional<Value> value) {
    std::lock_guard lock(mutex_);
    if (value) {
        values_.set(std::string(key), std::move(*value));
    } else if (!values_.erase(key)) {
        return;
    }
    dirty_ = true;
    persistLocked();
}

// The caller must hold mutex_. dirty_ is cleared only after a successful write, so after an
// encoding or file error it stays set for synchronize.
void UserDefaults::persistLocked() {
    std::string text;
    try {
        text = writeJson(values_);
    } catch (const EncodingError &) {
        lastError_ = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    std::error_code error;
    (void)platform::core::createPrivateFolder(file_.parent_path(), error);
    // This result replaces the one from creating the folder, so the outcome of the write alone
    // decides what lastWriteError reports.
    error = writeFileAtomically(file_, text);
    lastError_ = error;
    if (!error) {
        dirty_ = false;
    }
}

// Writes only if an earlier change did not reach the file, and returns whether memory and file now
// agree as far as this object knows.
bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    if (dirty_) {
        persistLocked();
    }
    return !dirty_;
}

std::error_code UserDefaults::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace platform::foundation
