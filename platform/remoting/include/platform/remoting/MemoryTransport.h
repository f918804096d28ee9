#pragma once

#include "platform/remoting/Transport.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace platform::remoting {

// Two transports joined in memory, for tests: what one end sends the other receives, each end delivering on a thread
// of its own. Each end's queue of undelivered bytes has a ceiling; a send past it answers false. Closing one end
// delivers the other end's pending messages first, then its close.
class MemoryTransport final : public Transport {
public:
    struct Options {
        std::size_t maxQueuedBytes = 64u * 1024u * 1024u;
        std::size_t maxQueuedMessages = 4096;
        TransportKind kind = TransportKind::webSocket;
    };

    static std::pair<std::shared_ptr<MemoryTransport>, std::shared_ptr<MemoryTransport>> pair(Options options);
    static std::pair<std::shared_ptr<MemoryTransport>, std::shared_ptr<MemoryTransport>> pair() { return pair({}); }

    ~MemoryTransport() override;

    void start(std::weak_ptr<TransportReceiver> receiver) override;
    [[nodiscard]] bool send(std::span<const std::byte> message) override;
    void close() override;
    [[nodiscard]] TransportKind kind() const override;

    // Sends part of a message: the peer receives these bytes with |endsMessage| as given (tests split messages).
    [[nodiscard]] bool sendPart(std::span<const std::byte> bytes, bool endsMessage);

    struct End;

private:
    MemoryTransport(std::shared_ptr<End> self, std::shared_ptr<End> peer, TransportKind kind);

    std::shared_ptr<End> self_;
    std::shared_ptr<End> peer_;
    TransportKind kind_;
};

} // namespace platform::remoting
