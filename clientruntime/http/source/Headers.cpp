#include "clientruntime/Headers.h"

#include "clientruntime/LogMasking.h"

#include "HeaderNames.h"

#include "platform/core/HashCombine.h"

#include <algorithm>
#include <atomic>

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using ReadLock = std::unique_lock<std::recursive_mutex>;

using Entry = std::shared_ptr<const Header>;

std::vector<Entry>::const_iterator firstMatch(const std::vector<Entry> &headers, std::string_view name) {
    const detail::HeaderNameMatcher matcher(name);
    return std::find_if(headers.begin(), headers.end(), [&](const Entry &h) { return matcher.matches(h->name); });
}

// The entries sorted by name, entries of one name in their order: what equality and hashing compare.
std::vector<Header> sortedByName(std::vector<Header> headers) {
    std::stable_sort(headers.begin(), headers.end(), [](const Header &a, const Header &b) { return a.name < b.name; });
    return headers;
}

// Held while a list's lock is installed (by neededLock or adoptLock).
std::mutex &installing() {
    static std::mutex lock;
    return lock;
}

} // namespace

Headers::Headers() = default;

std::recursive_mutex &Headers::neededLock() const {
    if (std::recursive_mutex *const lock = installedLock()) {
        return *lock;
    }
    // Rare (once per list that is edited or copied): threads that race to install wait here, the first installs.
    std::lock_guard<std::mutex> guard(installing());
    if (std::recursive_mutex *const lock = installed_.load(std::memory_order_relaxed)) {
        return *lock;
    }
    lock_ = std::make_shared<std::recursive_mutex>();
    installed_.store(lock_.get(), std::memory_order_release);
    return *lock_;
}

void Headers::adoptLock(std::shared_ptr<std::recursive_mutex> lock) {
    if (!lock || installedLock() != nullptr) {
        return;
    }
    // As in neededLock: a thread racing to install one waits here, and whichever comes first installs its own.
    std::lock_guard<std::mutex> guard(installing());
    if (installed_.load(std::memory_order_relaxed) != nullptr) {
        return;
    }
    lock_ = std::move(lock);
    installed_.store(lock_.get(), std::memory_order_release);
}

const std::shared_ptr<std::recursive_mutex> &Headers::sharedLock() const {
    static_cast<void>(neededLock());
    return lock_;
}

Headers::Headers(const std::map<std::string, std::string> &headers) : Headers() {
    for (const auto &[name, value] : headers) {
        add(name, value);
    }
}

Headers::Headers(const std::map<std::string, std::vector<std::string>> &headers) : Headers() {
    for (const auto &[name, values] : headers) {
        add(name, values);
    }
}

// A copy of a list without a lock yet makes the source's first, so that the two share it.
Headers::Headers(const Headers &other) : lock_(other.sharedLock()), installed_(lock_.get()) {
    Guard guard(*lock_);
    headers_ = other.headers_;
}

Headers &Headers::operator=(const Headers &other) {
    if (this != &other) {
        std::shared_ptr<std::recursive_mutex> lock = other.sharedLock();
        std::shared_ptr<std::vector<Entry>> entries;
        {
            Guard guard(*lock);
            entries = other.headers_;
        }
        lock_ = std::move(lock);
        installed_.store(lock_.get(), std::memory_order_release);
        headers_ = std::move(entries);
    }
    return *this;
}

// The source keeps its lock, so that it stays usable. A source without one has no entries: both lists stay
// without a lock until each needs its own.
Headers::Headers(Headers &&other) noexcept {
    if (std::recursive_mutex *const lock = other.installedLock()) {
        lock_ = other.lock_;
        installed_.store(lock, std::memory_order_relaxed);
        Guard guard(*lock);
        headers_ = std::move(other.headers_);
    }
}

Headers &Headers::operator=(Headers &&other) noexcept {
    if (this != &other) {
        std::shared_ptr<std::recursive_mutex> lock;
        std::shared_ptr<std::vector<Entry>> entries;
        if (std::recursive_mutex *const installed = other.installedLock()) {
            lock = other.lock_;
            Guard guard(*installed);
            entries = std::move(other.headers_);
        }
        lock_ = std::move(lock);
        installed_.store(lock_.get(), std::memory_order_release);
        headers_ = std::move(entries);
    }
    return *this;
}

std::vector<Headers::Entry> &Headers::ownEntries() {
    if (!headers_) {
        headers_ = std::make_shared<std::vector<Entry>>();
        // A request's or a response's usual count: a list filled header by header grows once or twice, not at 1, 2,
        // 4, 8 and 16.
        headers_->reserve(16);
    } else if (headers_.use_count() != 1) {
        headers_ = std::make_shared<std::vector<Entry>>(*headers_);
    } else {
        // The last other holder let go with a release: its reads come before the changes made here.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *headers_;
}

const std::vector<Headers::Entry> &Headers::entries() const {
    static const std::vector<Entry> none;
    return headers_ ? *headers_ : none;
}

void Headers::add(Header header) {
    Guard guard(neededLock());
    const auto index = firstMatch(entries(), header.name) - entries().begin();
    std::vector<Entry> &headers = ownEntries();
    if (static_cast<std::size_t>(index) == headers.size()) {
        headers.push_back(std::make_shared<Header>(std::move(header)));
        return;
    }
    auto merged = std::make_shared<Header>(*headers[index]);
    merged->value.insert(
        merged->value.end(),
        std::make_move_iterator(header.value.begin()),
        std::make_move_iterator(header.value.end()));
    headers[index] = std::move(merged);
}

void Headers::add(std::string name, std::string value) {
    add(Header(std::move(name), std::move(value)));
}

void Headers::add(std::string name, std::vector<std::string> values) {
    add(Header(std::move(name), std::move(values)));
}

void Headers::addAll(const Headers &headers) {
    // A share of the other list's entries, taken under its lock alone: the two locks are never held together.
    std::shared_ptr<std::vector<Entry>> added;
    std::shared_ptr<std::recursive_mutex> addedLock;
    {
        const ReadLock guard = headers.readLock();
        added = headers.headers_;
        if (guard.owns_lock()) {
            addedLock = headers.lock_;
        }
    }
    if (!added || added->empty()) {
        return;
    }
    // A list without a lock yet takes the other's, as a copy of it would: a builder filled from a request (and the
    // request built from it) makes none of its own.
    adoptLock(std::move(addedLock));
    Guard guard(neededLock());
    if (!headers_ || headers_->empty()) {
        // Shared until either list changes: each copies before it changes entries others hold.
        headers_ = std::move(added);
        return;
    }
    std::vector<Entry> &own = ownEntries();
    own.insert(own.end(), added->begin(), added->end());
}

void Headers::reserve(std::size_t count) {
    Guard guard(neededLock());
    if (count > entries().size()) {
        ownEntries().reserve(count);
    }
}

void Headers::update(Header header) {
    Guard guard(neededLock());
    const auto index = firstMatch(entries(), header.name) - entries().begin();
    std::vector<Entry> &headers = ownEntries();
    auto replacement = std::make_shared<Header>(std::move(header));
    if (static_cast<std::size_t>(index) == headers.size()) {
        headers.push_back(std::move(replacement));
    } else {
        headers[index] = std::move(replacement);
    }
}

void Headers::update(std::string name, std::string value) {
    update(Header(std::move(name), std::move(value)));
}

void Headers::update(std::string name, std::vector<std::string> values) {
    update(Header(std::move(name), std::move(values)));
}

void Headers::remove(std::string_view name) {
    const ReadLock guard = readLock();
    if (!headers_) {
        return;
    }
    const auto found = firstMatch(*headers_, name);
    if (found == headers_->end()) {
        return;
    }
    const auto index = found - headers_->begin();
    std::vector<Entry> &headers = ownEntries();
    headers.erase(headers.begin() + index);
}

std::optional<std::vector<std::string>> Headers::values(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    const ReadLock guard = readLock();
    std::optional<std::vector<std::string>> found;
    for (const Entry &header : entries()) {
        if (matcher.matches(header->name)) {
            if (!found) {
                found.emplace();
            }
            found->insert(found->end(), header->value.begin(), header->value.end());
        }
    }
    return found;
}

std::optional<std::string> Headers::value(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    const ReadLock guard = readLock();
    bool found = false;
    bool first = true;
    std::string joined;
    for (const Entry &header : entries()) {
        if (!matcher.matches(header->name)) {
            continue;
        }
        found = true;
        for (const std::string &value : header->value) {
            if (!first) {
                joined += ',';
            }
            joined += value;
            first = false;
        }
    }
    return found ? std::optional<std::string>(std::move(joined)) : std::nullopt;
}

bool Headers::exists(std::string_view name) const {
    const detail::HeaderNameMatcher matcher(name);
    const ReadLock guard = readLock();
    const std::vector<Entry> &headers = entries();
    return std::any_of(headers.begin(), headers.end(), [&](const Entry &h) { return matcher.matches(h->name); });
}

bool Headers::isEmpty() const {
    const ReadLock guard = readLock();
    return entries().empty();
}

std::size_t Headers::count() const {
    const ReadLock guard = readLock();
    return entries().size();
}

std::vector<Header> Headers::headers() const {
    const ReadLock guard = readLock();
    std::vector<Header> copy;
    copy.reserve(entries().size());
    for (const Entry &header : entries()) {
        copy.push_back(*header);
    }
    return copy;
}

void Headers::setHeaders(std::vector<Header> headers) {
    std::shared_ptr<std::vector<Entry>> entries;
    if (!headers.empty()) {
        entries = std::make_shared<std::vector<Entry>>();
        entries->reserve(headers.size());
        for (Header &header : headers) {
            entries->push_back(std::make_shared<Header>(std::move(header)));
        }
    }
    if (!entries && installedLock() == nullptr) {
        return;
    }
    Guard guard(neededLock());
    headers_ = std::move(entries);
}

std::vector<Header> Headers::takeHeaders() {
    const ReadLock guard = readLock();
    std::vector<Header> taken;
    taken.reserve(entries().size());
    // A header no other list holds moves out; one shared with copies of the list is copied. Another holder of this
    // list's entries or of a header took them under this lock, so counts of one stay one meanwhile; the last other
    // holder let go with a release, so its reads come before the moves (as in ownEntries).
    const bool ownList = headers_.use_count() == 1;
    std::atomic_thread_fence(std::memory_order_acquire);
    for (const Entry &header : entries()) {
        if (ownList && header.use_count() == 1) {
            taken.push_back(std::move(const_cast<Header &>(*header)));
        } else {
            taken.push_back(*header);
        }
    }
    headers_.reset();
    return taken;
}

std::vector<Headers::SharedHeader> Headers::sharedHeaders() const {
    const ReadLock guard = readLock();
    return entries();
}

void Headers::setSharedHeaders(std::vector<SharedHeader> headers) {
    std::shared_ptr<std::vector<Entry>> entries;
    if (!headers.empty()) {
        entries = std::make_shared<std::vector<Entry>>(std::move(headers));
    }
    if (!entries && installedLock() == nullptr) {
        return;
    }
    Guard guard(neededLock());
    headers_ = std::move(entries);
}

std::map<std::string, std::vector<std::string>> Headers::dictionary() const {
    const ReadLock guard = readLock();
    std::map<std::string, std::vector<std::string>> map;
    for (const Entry &header : entries()) {
        std::vector<std::string> &values = map[header->name];
        values.insert(values.end(), header->value.begin(), header->value.end());
    }
    return map;
}

std::string Headers::debugDescription() const {
    std::string text;
    for (const auto &[name, values] : dictionary()) {
        if (!text.empty()) {
            text += ", \n";
        }
        text += name;
        text += ": ";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                text += ", ";
            }
            text += loggedHeaderValue(name, values[i]);
        }
    }
    return text;
}

bool operator==(const Headers &a, const Headers &b) {
    // Each list's entries copied under its own lock alone.
    const std::vector<Header> first = sortedByName(a.headers());
    const std::vector<Header> second = sortedByName(b.headers());
    return first == second;
}

} // namespace clientruntime

std::size_t std::hash<clientruntime::Headers>::operator()(const clientruntime::Headers &headers) const noexcept {
    const std::vector<clientruntime::Header> entries = clientruntime::sortedByName(headers.headers());
    std::size_t seed = entries.size();
    for (const clientruntime::Header &header : entries) {
        platform::core::hashCombine(seed, std::hash<clientruntime::Header>{}(header));
    }
    return seed;
}
