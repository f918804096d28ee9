#pragma once

#include "platform/ui/KeyboardInputSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui::xkb {

// A source's change handlers, called in the order they were added. Main thread only.
class ChangeHandlers {
public:
    ChangeHandlers() = default;
    ~ChangeHandlers() { *alive_ = false; }
    ChangeHandlers(const ChangeHandlers &) = delete;
    ChangeHandlers &operator=(const ChangeHandlers &) = delete;

    [[nodiscard]] std::uint64_t add(KeyboardInputSource::ChangeHandler handler) {
        const std::uint64_t id = ++lastId_;
        handlers_.emplace(id, std::move(handler));
        return id;
    }

    void remove(std::uint64_t id) { handlers_.erase(id); }

    // A handler may remove itself or others while they are called, and one removed is not called afterwards; it
    // may also end the source that holds these (its last reference dropped), and then none is called after it.
    void callAll() {
        const std::shared_ptr<bool> alive = alive_;
        std::vector<std::uint64_t> ids;
        ids.reserve(handlers_.size());
        for (const auto &entry : handlers_) {
            ids.push_back(entry.first);
        }
        for (std::uint64_t id : ids) {
            if (!*alive) {
                return;
            }
            auto found = handlers_.find(id);
            if (found != handlers_.end()) {
                KeyboardInputSource::ChangeHandler handler = found->second;
                handler();
            }
        }
    }

private:
    std::map<std::uint64_t, KeyboardInputSource::ChangeHandler> handlers_;
    std::uint64_t lastId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform::ui::xkb
