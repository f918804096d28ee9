#pragma once

#include "platform/mivo/Client.h"
#include "platform/mivo/MivoError.h"

#include <memory>
#include <mutex>

namespace protocols {

// The library client a Mivo plug-in drives, until the session of that client has ended: the plug-in then lets go
// of it (and with it of its display and devices), so that an ended session's client is not kept alive by a plug-in
// the adapter still holds until its next connection. Thread-safe.
class MivoPluginClient {
public:
    explicit MivoPluginClient(std::shared_ptr<platform::mivo::Client> client) : client_(std::move(client)) {}
    MivoPluginClient(const MivoPluginClient &) = delete;
    MivoPluginClient &operator=(const MivoPluginClient &) = delete;

    // The client, none once released.
    [[nodiscard]] std::shared_ptr<platform::mivo::Client> get() const {
        std::lock_guard lock(mutex_);
        return client_;
    }
    // Whether it is |client| that is driven (false once released).
    [[nodiscard]] bool drives(const platform::mivo::Client &client) const {
        std::lock_guard lock(mutex_);
        return client_.get() == &client;
    }
    void release() {
        std::shared_ptr<platform::mivo::Client> released;
        std::lock_guard lock(mutex_);
        released = std::move(client_);
    }

    // What a call after the session's end fails with.
    [[nodiscard]] static platform::mivo::MivoError endedError() {
        return platform::mivo::MivoError(platform::mivo::MivoError::notConnected, "The session has ended");
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::mivo::Client> client_;
};

} // namespace protocols
