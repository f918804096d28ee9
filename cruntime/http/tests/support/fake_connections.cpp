// Connections of the tests' own, standing in for the HTTP/2 connection the library does not have yet. Defining its
// two constructors here keeps the library's stand-in (which only fails) out of this executable; the real connection
// replaces this file.
#include "fake_connections.h"

#include "private/h2_connection.h"

#include <tazu/common/allocator.h>

namespace httptest {

// The function-local static makes one instance for the whole process, so what one test recorded
// stays visible to the next until reset() is called.
FakeConnections &FakeConnections::get() {
    static FakeConnections instance;
    return instance;
}

namespace {

// The base is the only member, and handler->impl points at the whole object, which is how self()
// gets back from a handler callback.
struct FakeConnection {
    tazu_http_connection base{};
};

FakeConnection *self(tazu_channel_handler *handler) {
    return static_cast<FakeConnection *>(handler->impl);
}

// The length is copied out before the message is released, since it lives in the message. The
// bytes are dropped and the window is reopened by the same amount, so the sender does not stall.
int processRead(tazu_channel_handler *, tazu_channel_slot *slot, tazu_io_message *message) {
    size_t size = message->message_data.len;
    tazu_mem_release(message->allocator, message);
    return tazu_channel_slot_increment_read_window(slot, size);
}

int processWrite(tazu_channel_handler *, tazu_channel_slot *slot, tazu_io_message *message) {
    return tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_WRITE);
}

int incrementWindow(tazu_channel_handler *, tazu_channel_slot *slot, size_t size) {
    return tazu_channel_slot_increment_read_window(slot, size);
}

// Nothing is buffered here, so either direction completes at once, passing the error and the now
// flag on unchanged.
int shutdown(tazu_channel_handler *, tazu_channel_slot *slot, tazu_channel_direction dir, int error, bool now) {
    return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error, now);
}

size_t initialWindow(tazu_channel_handler *) {
    return SIZE_MAX;
}

size_t overhead(tazu_channel_handler *) {
    return 0;
}

// Runs on whichever thread drops the channel, hence the atomic counter.
void destroy(tazu_channel_handler *handler) {
    FakeConnection *connection = self(handler);
    FakeConnections::get().destroyed++;
    tazu_mem_release(connection->base.alloc, connection);
}

// The slot is kept because closeConnection() reaches the channel through it; until this has run
// the pointer is still null from the zeroed allocation.
void installed(tazu_channel_handler *handler, tazu_channel_slot *slot) {
    FakeConnection *connection = self(handler);
    connection->base.channel_slot = slot;
    // The creator's reference holds the channel, as a real connection's does.
    tazu_channel_acquire_hold(slot->channel);
}

void closeConnection(tazu_http_connection *connection) {
    tazu_channel_shutdown(connection->channel_slot->channel, 0);
}

void stopNewRequests(tazu_http_connection *) {}

bool isOpen(const tazu_http_connection *) {
    return true;
}

// The entries are positional and must follow the field order of the library's struct. The inner
// braces are the channel handler's own table, whose address make() hands to the base handler. A
// nullptr marks an operation the fake does not implement.
const tazu_http_connection_vtable kVtable = {
    {processRead, processWrite, incrementWindow, shutdown, initialWindow, overhead, destroy, nullptr, nullptr, nullptr},
    installed,
    nullptr,
    nullptr,
    nullptr,
    closeConnection,
    stopNewRequests,
    isOpen,
    isOpen,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

tazu_http_connection *make(
    tazu_allocator *allocator,
    tazu_http_version version,
    bool server,
    bool manualWindow,
    size_t initialWindow,
    const tazu_http2_connection_options *http2) {
    FakeConnections &fakes = FakeConnections::get();
    fakes.created.push_back({version, server, manualWindow, initialWindow, {}});
    // This reference holds only until the next push_back, so the settings are copied in straight
    // away; the copy outlives the caller's array.
    auto &made = fakes.created.back();
    if (http2 != nullptr && http2->initial_settings_array != nullptr)
        made.settings.assign(
            http2->initial_settings_array, http2->initial_settings_array + http2->num_initial_settings);
    // The check comes after the record is made, so a refused attempt still shows up in created.
    if (fakes.failCreation) {
        tazu_raise_error(TAZU_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE);
        return nullptr;
    }
    // Zeroed memory with no constructor run: each field not set below starts as zero or null.
    auto *connection = static_cast<FakeConnection *>(tazu_mem_calloc(allocator, 1, sizeof(FakeConnection)));
    tazu_http_connection &base = connection->base;
    base.vtable = &kVtable;
    base.channel_handler.vtable = &kVtable.channel_handler_vtable;
    base.channel_handler.alloc = allocator;
    base.channel_handler.impl = connection;
    base.alloc = allocator;
    base.http_version = version;
    tazu_atomic_init_int(&base.refcount, 1);
    // HTTP/2 gives odd stream ids to the client and even ones to the server, so the first is 1 or
    // 2.
    base.next_stream_id = server ? 2 : 1;
    if (server)
        base.server_data = &base.client_or_server_data.server;
    else
        base.client_data = &base.client_or_server_data.client;
    base.stream_manual_window_management = manualWindow;
    return &base;
}

} // namespace
} // namespace httptest

extern "C" {

// This constructor takes no initial window, so 0 is recorded for it.
tazu_http_connection *tazu_http_connection_new_http2_client(
    tazu_allocator *allocator, bool manual_window_management, const tazu_http2_connection_options *http2_options) {
    return httptest::make(allocator, TAZU_HTTP_VERSION_2, false, manual_window_management, 0, http2_options);
}

tazu_http_connection *tazu_http_connection_new_http2_server(
    tazu_allocator *allocator, bool manual_window_management, const tazu_http2_connection_options *http2_options) {
    return httptest::make(allocator, TAZU_HTTP_VERSION_2, true, manual_window_management, 0, http2_options);
}
}
