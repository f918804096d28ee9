#pragma once

#include "clientruntime/Header.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// The headers of a request, response, endpoint or configuration, in insertion order. Adding values merges them
// into the first entry whose name matches ignoring letter case; appending whole entries (addAll, setHeaders) may
// leave several entries of one name, and each operation says which it reaches.
//
// A value whose entries are guarded by a recursive lock held by shared ownership: every operation holds it for its
// whole run, so one list may be read and edited from several threads (through the request or response that holds
// it). The lock is made on first need (an edit, a copy or lock()) and installed atomically, so that a list that is
// only ever empty and overwritten costs none; until then the list is empty and reads need no lock. A copy shares the
// source's lock and takes a share of its entries (under that lock), which are copied when either side next changes
// them, and the copy shares each header it did not change: a request rebuilt for one header copies its list of pointers
// once, not every header at each step. Operations that read a second list take its lock only while they take a share of
// its entries, never together with their own, so two threads working on the same two lists in opposite roles never wait
// for each other. Assigning a whole list to one that another thread is using at the same time is the caller's to avoid.
class Headers {
public:
    // An empty list with a new lock (made when first needed).
    Headers();
    // add(name, value) for each pair, in the map's order.
    explicit Headers(const std::map<std::string, std::string> &headers);
    // add(name, values) for each pair, in the map's order.
    explicit Headers(const std::map<std::string, std::vector<std::string>> &headers);

    Headers(const Headers &other);
    Headers &operator=(const Headers &other);
    Headers(Headers &&other) noexcept;
    Headers &operator=(Headers &&other) noexcept;
    ~Headers() = default;

    // Appends the values to the first entry whose name matches ignoring letter case, which keeps its stored name;
    // without one, appends the header.
    void add(Header header);
    void add(std::string name, std::string value);
    void add(std::string name, std::vector<std::string> values);
    // Appends a copy of every entry of |headers|, unchanged and unmerged.
    void addAll(const Headers &headers);
    // Room for |count| entries in all: adding up to that many grows the list no more.
    void reserve(std::size_t count);

    // Replaces the first entry whose name matches ignoring letter case, where it stands, by one of the given name
    // (in its letter case) and values; without one, appends it. Later entries of that name stay.
    void update(Header header);
    void update(std::string name, std::string value);
    void update(std::string name, std::vector<std::string> values);

    // Removes the first entry whose name matches ignoring letter case; later entries of that name stay.
    void remove(std::string_view name);

    // The values of every entry whose name matches ignoring letter case, in list order; none when no entry
    // matches.
    [[nodiscard]] std::optional<std::vector<std::string>> values(std::string_view name) const;
    // values(name) joined with "," (no blank): the empty text for a matching entry without values.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
    [[nodiscard]] bool exists(std::string_view name) const;
    // No entries (an entry without values counts).
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] std::size_t count() const;

    // A copy of the entries.
    [[nodiscard]] std::vector<Header> headers() const;
    // Calls |visit| with each entry in list order, under the lock: the entries read in place, not copied. |visit|
    // may read this list but not change it.
    template <typename Visit> void forEach(Visit &&visit) const {
        const std::unique_lock<std::recursive_mutex> guard = readLock();
        for (const Entry &header : entries()) {
            visit(*header);
        }
    }
    // Replaces the entries.
    void setHeaders(std::vector<Header> headers);
    // The entries, taken out (copies of what copies of the list share): the list is left empty.
    [[nodiscard]] std::vector<Header> takeHeaders();

    // One header as lists share it: never changed once in a list (a change replaces it).
    using SharedHeader = std::shared_ptr<const Header>;
    // The entries as this list shares them: no header is copied.
    [[nodiscard]] std::vector<SharedHeader> sharedHeaders() const;
    // Replaces the entries by |headers| (none null), shared as they are: no header is copied.
    void setSharedHeaders(std::vector<SharedHeader> headers);

    // Each stored name (exact letter case) with its values; entries of identical names have their values joined in
    // list order. Sorted by name, byte by byte.
    [[nodiscard]] std::map<std::string, std::vector<std::string>> dictionary() const;

    // "Name: v1, v2" for each name of dictionary(), joined by ", \n"; the values of secret headers (isSecretHeader)
    // as "***".
    [[nodiscard]] std::string debugDescription() const;

    // The same entries in any order of names: both lists sorted by name (a stable sort, so entries of one name keep
    // their order) hold equal entries position by position.
    friend bool operator==(const Headers &a, const Headers &b);

    // The lock that this list shares with its copies.
    [[nodiscard]] const std::shared_ptr<std::recursive_mutex> &lock() const { return sharedLock(); }

private:
    // One header, never changed once made: a change replaces it, so copies of the list share the headers.
    using Entry = SharedHeader;

    // The entries, to change; copied first unless this list is their only holder. Under the lock.
    std::vector<Entry> &ownEntries();
    // The entries to read (none while empty). Under the lock.
    [[nodiscard]] const std::vector<Entry> &entries() const;

    // The lock if made yet: none means no entries. Its load acquires what its install released (lock_ set).
    [[nodiscard]] std::recursive_mutex *installedLock() const { return installed_.load(std::memory_order_acquire); }
    // Held while reading: none while the list has no lock yet, as it then has no entries to guard.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> readLock() const {
        std::recursive_mutex *const lock = installedLock();
        return lock != nullptr ? std::unique_lock<std::recursive_mutex>(*lock)
                               : std::unique_lock<std::recursive_mutex>();
    }
    // The lock, made and installed first if there is none yet.
    [[nodiscard]] std::recursive_mutex &neededLock() const;
    // Installs |lock| (another list's) unless this list has one already.
    void adoptLock(std::shared_ptr<std::recursive_mutex> lock);
    [[nodiscard]] const std::shared_ptr<std::recursive_mutex> &sharedLock() const;

    // Set once from none while another thread may use the list (by neededLock), else only by assignment; read only
    // after installed_ shows it set.
    mutable std::shared_ptr<std::recursive_mutex> lock_;
    mutable std::atomic<std::recursive_mutex *> installed_{nullptr};
    // Shared with copies (and the lists that took them whole) until one side changes them; none while empty.
    std::shared_ptr<std::vector<Entry>> headers_;
};

} // namespace clientruntime

// Over the entries sorted by name as for equality: equal lists hash equally whatever the order of their names.
template <> struct std::hash<clientruntime::Headers> {
    std::size_t operator()(const clientruntime::Headers &headers) const noexcept;
};
