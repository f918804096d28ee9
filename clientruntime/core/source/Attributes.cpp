#include "clientruntime/Attributes.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace clientruntime {

namespace {

// Room made at a bag's first entry, and beyond its entries in a copy about to change: a call's bag holds a few dozen.
constexpr std::size_t kRoom = 8;

} // namespace

const std::string *detail::internAttributeName(const std::string &name) {
    // Never destroyed: keys with static storage may be made and read after this unit's statics are gone. Its nodes
    // never move, so the pointers handed out stay valid.
    static auto *const names = new std::unordered_set<std::string>();
    static std::mutex lock;
    const std::lock_guard guard(lock);
    return &*names->insert(name).first;
}

void Attributes::reserve(std::size_t count) {
    if (count <= size()) {
        return;
    }
    // Made or copied at that size at once, not at the usual room and then again.
    if (!entries_) {
        entries_ = std::make_shared<Entries>();
        entries_->reserve(count);
    } else if (entries_.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        entries_->reserve(count);
    } else {
        auto copy = std::make_shared<Entries>();
        copy->reserve(count);
        copy->insert(copy->end(), entries_->begin(), entries_->end());
        entries_ = std::move(copy);
    }
}

const Attributes::Slot *Attributes::find(const std::string *name, std::size_t hash) const {
    if (!entries_) {
        return nullptr;
    }
    for (const Entry &entry : *entries_) {
        if (entry.hash == hash && entry.name == name) {
            return &entry.value;
        }
    }
    return nullptr;
}

void Attributes::store(const std::string *name, std::size_t hash, Slot value) {
    Entries &entries = ownEntries();
    for (Entry &entry : entries) {
        if (entry.hash == hash && entry.name == name) {
            entry.value = std::move(value);
            return;
        }
    }
    entries.push_back(Entry{name, hash, std::move(value)});
}

void Attributes::erase(const std::string *name, std::size_t hash) {
    if (find(name, hash) == nullptr) {
        return;
    }
    Entries &entries = ownEntries();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->hash == hash && entry->name == name) {
            entries.erase(entry);
            return;
        }
    }
}

Attributes::Entries &Attributes::ownEntries() {
    if (!entries_) {
        entries_ = std::make_shared<Entries>();
        entries_->reserve(kRoom);
    } else if (entries_.use_count() == 1) {
        // The only holder: every copy that shared the entries, on any thread, has let go of them, and each let go
        // with a release. The fence orders their last reads before the changes made here.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        auto copy = std::make_shared<Entries>();
        copy->reserve(entries_->size() + kRoom);
        copy->insert(copy->end(), entries_->begin(), entries_->end());
        entries_ = std::move(copy);
    }
    return *entries_;
}

} // namespace clientruntime
