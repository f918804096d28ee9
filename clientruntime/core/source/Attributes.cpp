#include "clientruntime/Attributes.h"

#include <atomic>

namespace clientruntime {

const Attributes::Slot *Attributes::find(std::string_view name, std::size_t hash) const {
    if (!entries_) {
        return nullptr;
    }
    auto found = entries_->find(Lookup{name, hash});
    return found != entries_->end() ? &found->second : nullptr;
}

void Attributes::store(const std::string &name, Slot value) {
    ownEntries().insert_or_assign(name, std::move(value));
}

void Attributes::erase(const std::string &name) {
    if (entries_ && entries_->contains(name)) {
        ownEntries().erase(name);
    }
}

Attributes::Entries &Attributes::ownEntries() {
    if (!entries_) {
        entries_ = std::make_shared<Entries>();
    } else if (entries_.use_count() == 1) {
        // The only holder: every copy that shared the entries, on any thread, has let go of them, and each let go
        // with a release. The fence orders their last reads before the changes made here.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        entries_ = std::make_shared<Entries>(*entries_);
    }
    return *entries_;
}

} // namespace clientruntime
