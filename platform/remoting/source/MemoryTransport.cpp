#include "platform/remoting/MemoryTransport.h"

#include "platform/core/CallbackGuard.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::remoting {

// One end's inbox and delivery thread; both transports of a pair reach both ends.
struct MemoryTransport::End {
    struct Item {
        std::vector<std::byte> bytes;
        bool endsMessage = true;
    };

    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> inbox;
    std::size_t queuedBytes = 0;
    bool started = false;
    bool closedHere = false; // this end's close(): deliver nothing more
    bool peerClosed = false; // the peer's close(): deliver what came before it, then the close
    bool stopping = false;   // the transport is gone
    std::weak_ptr<TransportReceiver> receiver;
    std::thread thread;

    bool push(std::span<const std::byte> bytes, bool endsMessage) {
        std::lock_guard lock(mutex);
        if (closedHere || peerClosed || inbox.size() >= options.maxQueuedMessages ||
            queuedBytes + bytes.size() > options.maxQueuedBytes) {
            return false;
        }
        inbox.push_back({std::vector<std::byte>(bytes.begin(), bytes.end()), endsMessage});
        queuedBytes += bytes.size();
        wake.notify_one();
        return true;
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || closedHere || peerClosed || !inbox.empty(); });
            if (stopping) {
                return;
            }
            if (closedHere) {
                inbox.clear();
                queuedBytes = 0;
            }
            if (!inbox.empty()) {
                Item item = std::move(inbox.front());
                inbox.pop_front();
                queuedBytes -= item.bytes.size();
                auto target = receiver.lock();
                lock.unlock();
                if (target) {
                    platform::core::guardCallback(
                        "MemoryTransport delivery", [&] { target->transportReceived(item.bytes, item.endsMessage); });
                }
                target.reset();
                lock.lock();
                continue;
            }
            auto target = receiver.lock();
            const char *why = closedHere ? "closed by this side" : "closed by the peer";
            lock.unlock();
            if (target) {
                platform::core::guardCallback("MemoryTransport close", [&] { target->transportClosed(why); });
            }
            return;
        }
    }
};

std::pair<std::shared_ptr<MemoryTransport>, std::shared_ptr<MemoryTransport>> MemoryTransport::pair(Options options) {
    auto a = std::make_shared<End>();
    auto b = std::make_shared<End>();
    a->options = options;
    b->options = options;
    return {
        std::shared_ptr<MemoryTransport>(new MemoryTransport(a, b, options.kind)),
        std::shared_ptr<MemoryTransport>(new MemoryTransport(b, a, options.kind)),
    };
}

MemoryTransport::MemoryTransport(std::shared_ptr<End> self, std::shared_ptr<End> peer, TransportKind kind)
    : self_(std::move(self)), peer_(std::move(peer)), kind_(kind) {}

MemoryTransport::~MemoryTransport() {
    close();
    std::thread thread;
    {
        std::lock_guard lock(self_->mutex);
        self_->stopping = true;
        self_->wake.notify_one();
        thread = std::move(self_->thread);
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach(); // the last owner went away inside a delivery; the thread ends on its own
        } else {
            thread.join();
        }
    }
}

void MemoryTransport::start(std::weak_ptr<TransportReceiver> receiver) {
    std::lock_guard lock(self_->mutex);
    if (self_->started) {
        return;
    }
    self_->started = true;
    self_->receiver = std::move(receiver);
    self_->thread = std::thread([end = self_] { end->run(); });
}

bool MemoryTransport::send(std::span<const std::byte> message) {
    return sendPart(message, true);
}

bool MemoryTransport::sendPart(std::span<const std::byte> bytes, bool endsMessage) {
    {
        std::lock_guard lock(self_->mutex);
        if (self_->closedHere) {
            return false;
        }
    }
    return peer_->push(bytes, endsMessage);
}

void MemoryTransport::close() {
    {
        std::lock_guard lock(self_->mutex);
        if (self_->closedHere) {
            return;
        }
        self_->closedHere = true;
        self_->wake.notify_one();
    }
    std::lock_guard lock(peer_->mutex);
    peer_->peerClosed = true;
    peer_->wake.notify_one();
}

TransportKind MemoryTransport::kind() const {
    return kind_;
}

} // namespace platform::remoting
