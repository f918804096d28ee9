#pragma once
// A channel's first slot playing the socket, for HTTP handlers driven without a network (tests and fuzz targets;
// no gtest here). A write completes at once, or, while |stalled|, is kept as an unread peer keeps it: the kept
// writes fail when the channel shuts the socket down or the peer hangs up. What reaches it in the read direction is
// dropped.
#include <tazu/common/allocator.h>
#include <tazu/io/channel.h>
#include <tazu/io/io.h>

#include <cstddef>
#include <vector>

namespace httptest {

struct SocketEnd {
    tazu_channel_handler base{};
    bool stalled = false;
    std::size_t written = 0;
    std::vector<tazu_io_message *> held;

    SocketEnd() {
        base.vtable = &kVtable;
        base.alloc = tazu_default_allocator();
        base.impl = this;
    }
    SocketEnd(const SocketEnd &) = delete;
    SocketEnd &operator=(const SocketEnd &) = delete;

    // The peer goes away: every kept write fails (loop thread).
    void hangUp(tazu_channel *channel) {
        for (tazu_io_message *message : held) {
            complete(channel, message, TAZU_IO_SOCKET_CLOSED);
        }
        held.clear();
    }

    static SocketEnd *self(tazu_channel_handler *handler) { return static_cast<SocketEnd *>(handler->impl); }
    static void complete(tazu_channel *channel, tazu_io_message *message, int error) {
        if (message->on_completion != nullptr) {
            message->on_completion(channel, message, error, message->user_data);
        }
        tazu_mem_release(message->allocator, message);
    }
    static int processRead(tazu_channel_handler *, tazu_channel_slot *, tazu_io_message *message) {
        tazu_mem_release(message->allocator, message);
        return 0;
    }
    static int processWrite(tazu_channel_handler *handler, tazu_channel_slot *slot, tazu_io_message *message) {
        SocketEnd *end = self(handler);
        end->written += message->message_data.len;
        if (end->stalled) {
            end->held.push_back(message);
        } else {
            complete(slot->channel, message, 0);
        }
        return 0;
    }
    static int incrementWindow(tazu_channel_handler *, tazu_channel_slot *, std::size_t) { return 0; }
    static int shutdown(
        tazu_channel_handler *handler,
        tazu_channel_slot *slot,
        tazu_channel_direction direction,
        int error,
        bool immediately) {
        if (direction == TAZU_CHANNEL_DIR_WRITE) {
            self(handler)->hangUp(slot->channel);
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, direction, error, immediately);
    }
    static std::size_t initialWindow(tazu_channel_handler *) { return SIZE_MAX; }
    static std::size_t overhead(tazu_channel_handler *) { return 0; }
    static void destroy(tazu_channel_handler *) {}

    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead,
        processWrite,
        incrementWindow,
        shutdown,
        initialWindow,
        overhead,
        destroy,
        nullptr,
        nullptr,
        nullptr,
    };
};

} // namespace httptest
