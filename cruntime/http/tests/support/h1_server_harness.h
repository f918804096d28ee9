/*
 * Runs a small HTTP/1.1 server inside the test process and counts what happens to it. An accepted
 * connection is configured with a request handler, which makes a heap object for each request; the
 * callbacks collect the body and trailers there, and the response is built from it once the
 * request is complete. That object stays until the stream is destroyed, because the response still
 * reads its strings. Stopping waits for the server's destroy callback, so the event loops must
 * still be running then.
 */
#pragma once

// Our HTTP server on a loopback port, answering by path: "/hello" (a fixed body), "/chunked" (chunks written one by
// one, then a trailer), "/upload" (what arrived: body size, chunk of text and trailers), anything else 404. Counts
// connections and finished requests. Everything runs on the loop threads of the caller's group.

#include "http_test_support.h"
#include "io_test_support.h"
#include "socket_test_support.h"

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/http/server.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/socket.h>
#include <tazu/io/stream.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace httptest {

// The counters are atomic because loop threads change them while the test thread reads them.
class TestServer {
public:
    std::atomic<int> connections{0};
    std::atomic<int> openConnections{0};
    // The highest number of connections open at the same moment, which shows whether a client kept
    // to its limit.
    std::atomic<int> maxOpenConnections{0};
    std::atomic<int> requestsStarted{0};
    std::atomic<int> requestsDone{0};
    std::atomic<int> completedWithError{0};
    std::atomic<int> incomingErrors{0};
    // Set inside on_incoming_connection (loop thread); by default the connection is configured.
    std::function<void(tazu_http_connection *)> onConnection;
    iotest::Signal destroyed;

    explicit TestServer(tazu_event_loop_group *group, bool manualWindow = false) {
        bootstrap = tazu_server_bootstrap_new(tazu_default_allocator(), group);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        tazu_socket_endpoint endpoint{};
        std::strcpy(endpoint.address, "127.0.0.1");
        // Port 0 lets the kernel choose a free port; the real one is read back from the listener
        // below. If the server could not be made, server is null and port stays 0, so tests should
        // check before connecting.
        endpoint.port = 0;
        tazu_http_server_options options{};
        options.self_size = sizeof(options);
        options.allocator = tazu_default_allocator();
        options.bootstrap = bootstrap;
        options.endpoint = &endpoint;
        options.socket_options = &socketOptions;
        // The callbacks get this raw pointer, so the object must stay where it is until stop() has
        // returned.
        options.server_user_data = this;
        options.manual_window_management = manualWindow;
        options.initial_window_size = SIZE_MAX;
        options.on_incoming_connection = onIncomingConnection;
        options.on_destroy_complete = [](void *ud) { static_cast<TestServer *>(ud)->destroyed.set(); };
        server = tazu_http_server_new(&options);
        if (server != nullptr)
            port = tazu_http_server_get_listener_endpoint(server)->port;
    }
    ~TestServer() { stop(); }
    // Can be called again, as the destructor does after an explicit stop: each pointer is cleared
    // once its object is released. The bootstrap goes last because the listener uses it until
    // destroyed is signalled.
    void stop() {
        if (server != nullptr) {
            tazu_http_server_release(server);
            EXPECT_TRUE(destroyed.wait(std::chrono::milliseconds(10000)));
            server = nullptr;
        }
        if (bootstrap != nullptr) {
            tazu_server_bootstrap_release(bootstrap);
            bootstrap = nullptr;
        }
    }

    // The default configuration: requests answered by path.
    static int configure(tazu_http_connection *connection, TestServer *self) {
        // An onConnection hook that still wants the answers by path can call this itself, for
        // instance after a delay.
        tazu_http_server_connection_options o{};
        o.self_size = sizeof(o);
        o.connection_user_data = self;
        o.on_incoming_request = onIncomingRequest;
        // Balances the count and gives up the reference received with the incoming connection. A
        // hook that configures the connection in its own way has to do both itself.
        o.on_shutdown = [](tazu_http_connection *connection, int, void *ud) {
            auto *server = static_cast<TestServer *>(ud);
            server->openConnections--;
            tazu_http_connection_release(connection);
        };
        return tazu_http_connection_configure_server(connection, &o);
    }

    tazu_http_server *server = nullptr;
    tazu_server_bootstrap *bootstrap = nullptr;
    tazu_socket_options socketOptions{};
    uint32_t port = 0;

private:
    // One request being served. responseStream reads from responseBody through a cursor, so the
    // string must stay unchanged and alive as long as the stream.
    struct Request {
        TestServer *server = nullptr;
        tazu_http_stream *stream = nullptr;
        std::string body;
        std::vector<std::string> trailers;
        tazu_http_message *response = nullptr;
        std::string responseBody;
        tazu_input_stream *responseStream = nullptr;
    };

    static void onIncomingConnection(tazu_http_server *, tazu_http_connection *connection, int error, void *ud) {
        auto *self = static_cast<TestServer *>(ud);
        // A null connection means set-up failed; it counts as an error only and leaves the
        // connection counts alone.
        if (connection == nullptr) {
            self->incomingErrors++;
            (void)error;
            return;
        }
        self->connections++;
        int open = ++self->openConnections;
        int seen = self->maxOpenConnections;
        // Raises the maximum without a lock. Say open is 3 and seen is 2: if another loop stores 4
        // first, the exchange fails and reloads seen as 4, and 3 > 4 ends the loop with the higher
        // value kept.
        while (open > seen && !self->maxOpenConnections.compare_exchange_weak(seen, open)) {
        }
        // The hook replaces the default configuration instead of adding to it.
        if (self->onConnection) {
            self->onConnection(connection);
            return;
        }
        configure(connection, self);
    }

    static tazu_http_stream *onIncomingRequest(tazu_http_connection *connection, void *ud) {
        auto *self = static_cast<TestServer *>(ud);
        auto *request = new Request();
        request->server = self;
        tazu_http_request_handler_options o{};
        o.self_size = sizeof(o);
        o.server_connection = connection;
        o.user_data = request;
        o.on_request_headers = [](tazu_http_stream *,
                                  tazu_http_header_block block,
                                  const tazu_http_header *headers,
                                  size_t count,
                                  void *ud) {
            auto *r = static_cast<Request *>(ud);
            // Ordinary request headers are ignored; only trailers are kept, each as one "name:
            // value" string, for /upload to report.
            if (block == TAZU_HTTP_HEADER_BLOCK_TRAILING) {
                for (size_t i = 0; i < count; ++i)
                    r->trailers.push_back(str(headers[i].name) + ": " + str(headers[i].value));
            }
            return 0;
        };
        o.on_request_body = [](tazu_http_stream *, const tazu_byte_cursor *data, void *ud) {
            static_cast<Request *>(ud)->body += str(*data);
            return 0;
        };
        o.on_request_done = onRequestDone;
        // Only the stream reference is dropped here. The request object has to wait for
        // on_destroy, since the stream may still use the response until then.
        o.on_complete = [](tazu_http_stream *stream, int error, void *ud) {
            auto *r = static_cast<Request *>(ud);
            if (error != 0)
                r->server->completedWithError++;
            tazu_http_stream_release(stream);
        };
        o.on_destroy = [](void *ud) {
            auto *r = static_cast<Request *>(ud);
            tazu_http_message_release(r->response);
            if (r->responseStream != nullptr)
                tazu_input_stream_release(r->responseStream);
            delete r;
        };
        request->stream = tazu_http_stream_new_server_request_handler(&o);
        // Without a stream no on_destroy will come to free the request, so it is deleted here, and
        // requestsStarted does not count it.
        if (request->stream == nullptr) {
            delete request;
            return nullptr;
        }
        self->requestsStarted++;
        return request->stream;
    }

    static void addHeader(tazu_http_message *message, const std::string &name, const std::string &value) {
        tazu_http_message_add_header(message, {cursor(name), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
    }

    // Runs once the whole request has arrived, so the body and trailers are complete. A nonzero
    // return reports failure to the library.
    static int onRequestDone(tazu_http_stream *stream, void *ud) {
        auto *r = static_cast<Request *>(ud);
        r->server->requestsDone++;
        tazu_byte_cursor method{};
        tazu_byte_cursor path{};
        tazu_http_stream_get_incoming_request_method(stream, &method);
        tazu_http_stream_get_incoming_request_uri(stream, &path);
        // The target is compared whole, so "/hello?x" does not match "/hello" and gets a 404.
        std::string p = str(path);
        r->response = tazu_http_message_new_response(tazu_default_allocator());
        if (p == "/chunked") {
            tazu_http_message_set_response_status(r->response, 200);
            addHeader(r->response, "Transfer-Encoding", "chunked");
            if (tazu_http_stream_send_response(stream, r->response))
                return -1;
            // A response to HEAD has no body, so neither chunks nor a trailer follow the headers.
            if (str(method) == "HEAD")
                return 0;
            // The pieces are 7, 3 and 6 bytes long, and the client puts them together as the 16
            // bytes of "served in chunks".
            for (const char *piece : {"served ", "in ", "chunks"}) {
                tazu_byte_cursor c = tazu_byte_cursor_from_c_str(piece);
                tazu_input_stream *data = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &c);
                tazu_http1_chunk_options chunk{};
                chunk.chunk_data = data;
                chunk.chunk_data_size = c.len;
                int result = tazu_http1_stream_write_chunk(stream, &chunk);
                // Releases our reference before looking at the result, so the early return does
                // not leak it.
                tazu_input_stream_release(data);
                if (result)
                    return -1;
            }
            tazu_http_headers *trailer = tazu_http_headers_new(tazu_default_allocator());
            tazu_http_headers_add(trailer, cursor("X-Served"), cursor("yes"));
            // The trailer must be added before the final chunk, because on the wire it comes right
            // after that chunk.
            int result = tazu_http1_stream_add_chunked_trailer(stream, trailer);
            tazu_http_headers_release(trailer);
            tazu_http1_chunk_options last{};
            // A chunk of size zero ends the body. If adding the trailer failed, the || skips the
            // write and the callback returns 1.
            return result || tazu_http1_stream_write_chunk(stream, &last);
        }
        if (p == "/hello") {
            r->responseBody = "hello";
        } else if (p == "/upload") {
            // A body of "abc" with the trailer "X-A: b" gives "received 3 abc", then a line
            // "trailer X-A: b". An empty upload still gives "received 0 ", so it is not taken for
            // a 404 below.
            r->responseBody = "received " + std::to_string(r->body.size()) + " " + r->body;
            for (const auto &t : r->trailers)
                r->responseBody += "\ntrailer " + t;
        }
        // An empty responseBody stands for an unknown path, so a new path with an empty body would
        // need its own way to get a 200.
        tazu_http_message_set_response_status(r->response, r->responseBody.empty() ? 404 : 200);
        addHeader(r->response, "Content-Length", std::to_string(r->responseBody.size()));
        if (!r->responseBody.empty()) {
            tazu_byte_cursor c = cursor(r->responseBody);
            r->responseStream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &c);
            tazu_http_message_set_body_stream(r->response, r->responseStream);
        }
        return tazu_http_stream_send_response(stream, r->response);
    }
};

} // namespace httptest
