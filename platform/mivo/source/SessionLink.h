#pragma once

#include "platform/remoting/Message.h"
#include "platform/remoting/Session.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform::mivo {

// The client's current session, shared by its display, keyboard and pointer so that they send through it.
class SessionLink {
public:
    void attach(std::shared_ptr<platform::remoting::Session> session) {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
    }
    void detach() {
        std::lock_guard lock(mutex_);
        session_.reset();
    }
    [[nodiscard]] std::shared_ptr<platform::remoting::Session> session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }
    [[nodiscard]] bool connected() const {
        auto s = session();
        return s && s->state() == platform::remoting::SessionState::connected;
    }
    // False without a connected session, when its queue is full, or for a message the wire cannot carry.
    bool send(const platform::remoting::Message &message) const {
        auto s = session();
        if (!s) {
            return false;
        }
        try {
            return s->send(message);
        } catch (const std::invalid_argument &) {
            return false;
        }
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::remoting::Session> session_;
};

} // namespace platform::mivo
