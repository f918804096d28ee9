#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace platform::mivo {

// A named message pipe inside a session. Give a client its channels before it connects; it opens each one once the
// session is accepted. The handlers are called on the library's threads: the status handler with 0 when the
// channel opened and 1 when it closed (or was refused), the message handler with each message (valid during the
// call only). Subclasses may add their own state. Thread-safe.
class CustomChannel {
public:
    using MessageHandler = std::function<void(std::span<const std::byte> message)>;
    using StatusHandler = std::function<void(int status)>;

    static constexpr int kOpened = 0;
    static constexpr int kClosed = 1;

    CustomChannel() = default;
    virtual ~CustomChannel() = default;
    CustomChannel(const CustomChannel &) = delete;
    CustomChannel &operator=(const CustomChannel &) = delete;

    [[nodiscard]] std::optional<std::string> channelNamespace() const;
    void setNamespace(std::string channelNamespace);
    [[nodiscard]] std::optional<std::string> name() const;
    void setName(std::string name);

    void setMessageHandler(MessageHandler handler);
    void setStatusHandler(StatusHandler handler);

    // The library's side.
    void deliverMessage(std::span<const std::byte> message) const;
    void deliverStatus(int status) const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> namespace_;
    std::optional<std::string> name_;
    MessageHandler messageHandler_;
    StatusHandler statusHandler_;
};

} // namespace platform::mivo
