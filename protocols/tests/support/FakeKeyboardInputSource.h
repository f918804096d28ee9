/*
 * Holds one input source id and a map of handlers, which a test's switch of the id runs
 * synchronously, without locking.
 */
#pragma once

#include "platform/ui/KeyboardInputSource.h"

#include <map>

namespace protocols::testsupport {

// An input source the test selects; select() sends the change notice as the platform would.
class FakeKeyboardInputSource final : public platform::ui::KeyboardInputSource {
public:
    explicit FakeKeyboardInputSource(std::optional<std::string> selected = std::nullopt)
        : selected_(std::move(selected)) {}

    std::optional<std::string> selectedInputSourceId() const override { return selected_; }
    std::uint64_t addChangeHandler(ChangeHandler handler) override {
        // Ids start at 1 and are not reused after removal, so a stale id cannot remove a later
        // handler.
        handlers_.emplace(++lastId_, std::move(handler));
        return lastId_;
    }
    void removeChangeHandler(std::uint64_t id) override { handlers_.erase(id); }

    void select(std::optional<std::string> id) {
        selected_ = std::move(id);
        // Looping over a copy lets a handler add or remove handlers: one removed meanwhile still
        // runs this round.
        auto handlers = handlers_;
        for (auto &entry : handlers) {
            entry.second();
        }
    }
    [[nodiscard]] std::size_t handlerCount() const { return handlers_.size(); }

private:
    std::optional<std::string> selected_;
    std::map<std::uint64_t, ChangeHandler> handlers_;
    std::uint64_t lastId_ = 0;
};

} // namespace protocols::testsupport
