/*
 * Exercises the event-stream RPC client and server over real connections, first against each other
 * and then each against a scripted peer that can send messages the library would refuse to send. A
 * test usually listens, connects, completes the CONNECT handshake, activates streams and sends on
 * them. Callbacks write what happens as text lines into a journal for each end, and the test body
 * waits for a line before it checks the ones that must have come earlier. That order matters: a
 * check made without waiting could run before the event has arrived. One test needs no connection
 * and feeds header lists straight to the metadata parser.
 */
#include "rpc_test_support.h"

#include <tazu/event-stream/rpc.h>

#include <functional>
#include <thread>

namespace {

using eventstreamtest::alloc;
using eventstreamtest::ClientEnd;
using eventstreamtest::errorName;
using eventstreamtest::Flush;
using eventstreamtest::kWait;
using eventstreamtest::message;
using eventstreamtest::payloadOf;
using eventstreamtest::RpcFixture;
using eventstreamtest::ScriptedPeer;
using eventstreamtest::ServerEnd;
using eventstreamtest::Signal;
using eventstreamtest::Spec;

// Shows up as 2 in the flags place of journal lines, as in "message 1 2 bye".
constexpr int32_t kTerminate = TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM;

// The texts below are compared in full with the payload of the error message a peer receives, so a
// change of wording in the library has to be made here too.
const std::string kHandshakeOrder =
    "{ \"message\": \"A CONNECT message must be received, and the CONNECT_ACK must be sent in response, before any "
    "other message-types can be sent on this connection. In addition, only one CONNECT message is allowed on a "
    "connection.\" }";
// Expected both for a CONNECT on stream 1 and for a negative stream id.
const std::string kWrongStreamType = "{ \"message\": \"non-zero stream-id field is only allowed for messages of type "
                                     "APPLICATION_MESSAGE. The stream id max value is INT32_MAX.\" }";
// Expected for an id with no live stream, not just for a lower one: the server case repeats id 1
// after that stream has ended, and the client case gets id 7 without having opened any stream.
const std::string kUnknownStream = "{ \"message\": \"stream-id values must be monotonically incrementing. A "
                                   "stream-id arrived that was lower than the last seen stream-id.\" }";
// Expected for an application message on stream 0, where the type number itself is a known one but
// does not belong on that stream.
const std::string kInvalidType = "{ \"message\": \"an invalid value for message-type field was received.\" }";
const std::string kMissingHeaders =
    "{ \"message\": \"A message was received with missing required fields. Check that your client is sending at "
    "least, :message-type, :message-flags, and :stream-id\" }";
const std::string kSkipsAhead = "{ \"message\": \"stream-id values must be monotonically incrementing. A new "
                                "stream-id arrived that was incremented by more than 1.\" }";
const std::string kMissingOperation = "{ \"message\": \"The first message for on a non-zero :stream-id must contain "
                                      "an operation header value.\"; }";
// Goes with error type 7, while the other texts go with type 6.
const std::string kInternal = "{ \"message\": \"An error occurred on the peer endpoint. This is not likely caused by "
                              "your endpoint.\" }";

// Builds the line a scripted peer's journal holds for a connection-level error: errorMessage(6,
// "x") gives "type=6 flags=0 stream=0 content-type=application/json payload=x".
std::string errorMessage(int32_t type, const std::string &text) {
    return "type=" + std::to_string(type) + " flags=0 stream=0 content-type=application/json payload=" + text;
}

// Index of the first event equal to |event|, or the number of events.
size_t indexOf(const std::vector<std::string> &events, const std::string &event) {
    // A missing event sorts after those present, so an EXPECT_LT on two indexes fails when its
    // first event never happened.
    return static_cast<size_t>(std::find(events.begin(), events.end(), event) - events.begin());
}

// Opens the stream with its first message, of type 0, which is an application message. The body
// borrows the bytes of |payload|, and both |body| and |args| end with this function, so the
// library must be done with them when the call returns. No flush callback is given; tests learn of
// delivery from the other end's journal.
int activate(
    tazu_event_stream_rpc_client_continuation_token *token,
    const char *operation,
    const std::string &payload,
    int32_t flags = 0) {
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    tazu_event_stream_rpc_message_args args = message(0, flags, &body);
    return tazu_event_stream_rpc_client_continuation_activate(
        token, tazu_byte_cursor_from_c_str(operation), &args, nullptr, nullptr);
}

// A given |flush| is handed to the library as the callback's user data, so it must stay alive
// until the flush has been reported. Without one the callback is null as well.
int send(
    tazu_event_stream_rpc_client_continuation_token *token,
    const std::string &payload,
    int32_t flags = 0,
    Flush *flush = nullptr) {
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    tazu_event_stream_rpc_message_args args = message(0, flags, &body);
    return tazu_event_stream_rpc_client_continuation_send_message(
        token, &args, flush != nullptr ? Flush::callback : nullptr, flush);
}

// The server's counterpart, chosen by the token's type, so that a test reads the same whichever
// side is sending.
int send(tazu_event_stream_rpc_server_continuation_token *token, const std::string &payload, int32_t flags = 0) {
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    tazu_event_stream_rpc_message_args args = message(0, flags, &body);
    return tazu_event_stream_rpc_server_continuation_send_message(token, &args, nullptr, nullptr);
}

// The server answers each stream message, but a terminating one, with "echo <payload>" on the same stream.
void echo(ServerEnd::Stream &stream, const tazu_event_stream_rpc_message_args *args) {
    if (args->message_flags & kTerminate)
        return;
    // The reply is sent from inside the message callback with no flags, so it leaves the stream
    // open for further messages.
    EXPECT_EQ(send(stream.token, "echo " + payloadOf(args)), 0);
}

// Needs just the initialised library, with no listener or connection.
class EventStreamRpcMetadata : public eventstreamtest::EventStreamLibrary {};

// Runs the metadata parser on header lists built by hand. Type, flags and stream id are required
// as int32 headers, so one of the wrong type is as bad as a missing one; the operation is
// optional, so one of the wrong type is passed over. The name lengths are given explicitly and
// must match the literals, as in 13 for ":message-type".
TEST_F(EventStreamRpcMetadata, TakesTheProtocolHeadersByNameInAnyCaseAndOnlyWithTheirOwnTypes) {
    struct Case {
        const char *name;
        std::function<void(tazu_array_list *)> add;
        bool ok;
        std::string operation;
    } cases[] = {
        {"the three int32 headers and an operation",
         [](tazu_array_list *h) {
             tazu_event_stream_add_int32_header(h, ":message-type", 13, 0);
             tazu_event_stream_add_int32_header(h, ":message-flags", 14, 2);
             tazu_event_stream_add_int32_header(h, ":stream-id", 10, 7);
             tazu_event_stream_add_string_header(h, "operation", 9, "Op", 2, 1);
         },
         true,
         "Op"},
        {"names in capitals",
         [](tazu_array_list *h) {
             tazu_event_stream_add_int32_header(h, ":MESSAGE-TYPE", 13, 0);
             tazu_event_stream_add_int32_header(h, ":Message-Flags", 14, 2);
             tazu_event_stream_add_int32_header(h, ":STREAM-ID", 10, 7);
             tazu_event_stream_add_string_header(h, "OPERATION", 9, "Op", 2, 1);
         },
         true,
         "Op"},
        {"a stream id of another type does not count",
         [](tazu_array_list *h) {
             tazu_event_stream_add_int32_header(h, ":message-type", 13, 0);
             tazu_event_stream_add_int32_header(h, ":message-flags", 14, 2);
             tazu_event_stream_add_string_header(h, ":stream-id", 10, "7", 1, 1);
         },
         false,
         ""},
        {"an operation of another type is ignored",
         [](tazu_array_list *h) {
             tazu_event_stream_add_int32_header(h, ":message-type", 13, 0);
             tazu_event_stream_add_int32_header(h, ":message-flags", 14, 2);
             tazu_event_stream_add_int32_header(h, ":stream-id", 10, 7);
             tazu_event_stream_add_int32_header(h, "operation", 9, 1);
         },
         true,
         ""},
        {"no flags",
         [](tazu_array_list *h) {
             tazu_event_stream_add_int32_header(h, ":message-type", 13, 0);
             tazu_event_stream_add_int32_header(h, ":stream-id", 10, 7);
         },
         false,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        eventstreamtest::Headers headers;
        c.add(&headers.list);
        // The three start at -1, a value that no case expects, so an output the parser failed to
        // set is noticed.
        int32_t stream = -1, type = -1, flags = -1;
        tazu_byte_buf operation{};
        int rc = tazu_event_stream_rpc_extract_message_metadata(&headers.list, &stream, &type, &flags, &operation);
        EXPECT_EQ(rc, c.ok ? 0 : -1);
        // A refused list has no outputs worth checking, so the loop stops at the error code and
        // goes on to the next case.
        if (!c.ok) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
            continue;
        }
        EXPECT_EQ(stream, 7);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(flags, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(operation.buffer), operation.len), c.operation);
    }
}

// Gives the connection tests a suite name of their own; the listeners, clients and peers come from
// the base fixture.
class EventStreamRpc : public RpcFixture {};

// Follows three streams through the three ways to end one: a terminating message from the client,
// one from the server, and the close of the whole connection. Stream ids are given out on
// activation, so a, b and c become 1, 2 and 3.
TEST_F(EventStreamRpc, ConnectsOverTlsOpensStreamsOneTwoThreeAndEndsThemFromEitherSide) {
    ServerEnd *server = nullptr;
    uint32_t port = listen(server);
    // Set before the client connects, so that the first message already finds the handler.
    server->onMessage = echo;
    ClientEnd &client = connect(port);
    handshake(client);
    // A protocol line holds the message type and then the flags: 4 is CONNECT, here without flags.
    EXPECT_TRUE(server->journal.has("protocol 4 0"));

    tazu_event_stream_rpc_client_continuation_token *a = client.open("a");
    tazu_event_stream_rpc_client_continuation_token *b = client.open("b");
    tazu_event_stream_rpc_client_continuation_token *c = client.open("c");
    ASSERT_EQ(activate(a, "Op1", "hello 1"), 0);
    ASSERT_EQ(activate(b, "Op2", "hello 2"), 0);
    ASSERT_EQ(activate(c, "Op3", "hello 3"), 0);
    // The streams share one connection, whose messages arrive in order. Once the last echo is here
    // the two earlier ones must be too, and they can be checked without waiting.
    ASSERT_TRUE(client.journal.waitForEvent("c message 0 echo hello 3"));
    EXPECT_TRUE(client.journal.has("a message 0 echo hello 1"));
    EXPECT_TRUE(client.journal.has("b message 0 echo hello 2"));
    // Streams were numbered 1, 2, 3 in the order of activation, each opened with its operation.
    EXPECT_EQ(server->journal.starting("stream"), (std::vector<std::string>{"stream Op1", "stream Op2", "stream Op3"}));
    EXPECT_EQ(
        server->journal.starting("message"),
        (std::vector<std::string>{"message 1 0 hello 1", "message 2 0 hello 2", "message 3 0 hello 3"}));

    // The client ends stream a: it is closed once the message is written, before the flush is reported.
    Flush flush{&client.journal, "a", [&] {
                    // Records the state at the moment of the flush callback. Asked later from the
                    // test body, the stream would be closed in any case and the order would not be
                    // shown.
                    client.journal.add(
                        tazu_event_stream_rpc_client_continuation_is_closed(a) ? "a closed at flush"
                                                                               : "a open at flush");
                }};
    ASSERT_EQ(send(a, "bye", kTerminate, &flush), 0);
    ASSERT_TRUE(client.journal.waitForEvent("flushed a TAZU_ERROR_SUCCESS"));
    std::vector<std::string> events = client.journal.all();
    EXPECT_LT(indexOf(events, "a closed"), indexOf(events, "a closed at flush"));
    // A closed stream refuses the message at the call itself, and the reason is read at once,
    // before another library call can replace it.
    EXPECT_EQ(send(a, "more"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
    ASSERT_TRUE(server->journal.waitForEvent("closed 1"));
    events = server->journal.all();
    // The line reads stream id, flags, payload, so the server saw the terminating message on
    // stream 1 before it closed that stream.
    EXPECT_LT(indexOf(events, "message 1 2 bye"), indexOf(events, "closed 1"));

    // The server ends stream b: the client gets the message, then the close.
    ServerEnd::Stream *serverB = server->stream(2);
    // Stream b was activated second, which makes it id 2 on the server.
    ASSERT_NE(serverB, nullptr);
    ASSERT_EQ(send(serverB->token, "done", kTerminate), 0);
    ASSERT_TRUE(client.journal.waitForEvent("b closed"));
    events = client.journal.all();
    EXPECT_LT(indexOf(events, "b message 2 done"), indexOf(events, "b closed"));
    // The side that sent the terminating message gets a close event as well, just as the client
    // did for stream a.
    ASSERT_TRUE(server->journal.waitForEvent("closed 2"));
    EXPECT_TRUE(tazu_event_stream_rpc_server_continuation_is_closed(serverB->token));
    EXPECT_EQ(send(serverB->token, "again"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
    EXPECT_TRUE(tazu_event_stream_rpc_client_continuation_is_closed(b));

    // Stream c is still open: closing the connection closes it, once, on both sides.
    tazu_event_stream_rpc_client_connection_close(client.connection, 0);
    ASSERT_TRUE(client.journal.waitForEvent("shutdown TAZU_ERROR_SUCCESS"));
    ASSERT_TRUE(server->journal.waitForEvent("closed 3"));
    ASSERT_TRUE(server->journal.waitFor(RpcFixture::hasShutdown));
    // Streams a and b ended before the connection did, so a count of one also shows that the
    // shutdown did not report them a second time.
    for (const char *event : {"a closed", "b closed", "c closed", "shutdown TAZU_ERROR_SUCCESS"})
        EXPECT_EQ(client.journal.count(event), 1u) << event;
    for (const char *event : {"closed 1", "closed 2", "closed 3"})
        EXPECT_EQ(server->journal.count(event), 1u) << event;
}

// The server answers CONNECT with an ack that lacks the accepted flag. The client must still
// receive that ack before the connection goes down, and the server must count the shutdown as a
// success.
TEST_F(EventStreamRpc, ARefusedConnectAckClosesTheConnectionOnceWritten) {
    ServerEnd *server = nullptr;
    uint32_t port = listen(server);
    // Turns off the automatic accepting ack, so that the handler below can send a refusing one in
    // its place.
    server->ackConnect = false;
    server->onProtocolMessage = [server](tazu_event_stream_rpc_server_connection *conn, const auto *args) {
        if (args->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT)
            server->ack(conn, false);
    };
    ClientEnd &client = connect(port);
    tazu_event_stream_rpc_message_args connect = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT, 0);
    ASSERT_EQ(
        tazu_event_stream_rpc_client_connection_send_protocol_message(client.connection, &connect, nullptr, nullptr),
        0);
    ASSERT_TRUE(client.journal.waitFor(RpcFixture::hasShutdown));
    // The ack arrived whole before the connection went.
    std::vector<std::string> events = client.journal.all();
    // An exact count shows that nothing else was reported, such as a second ack or a second
    // shutdown.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "setup TAZU_ERROR_SUCCESS");
    // Type 5 is CONNECT_ACK, and flags 0 mean not accepted; an accepting ack appears as "protocol
    // 5 1" in other tests.
    EXPECT_EQ(events[1], "protocol 5 0");
    // rfind from position 0 tests for a prefix, which leaves the client's shutdown error open. The
    // server's error is checked exactly below.
    EXPECT_EQ(events[2].rfind("shutdown", 0), 0u);
    ASSERT_TRUE(server->journal.waitForEvent("shutdown TAZU_ERROR_SUCCESS"));
}

// Tries the same client calls at four stages: before CONNECT, between CONNECT and its ack, after
// the ack, and after shutdown. The ack is held back and sent by the test, so the second stage
// lasts as long as the checks need.
TEST_F(EventStreamRpc, ClientRefusesSendsOutOfHandshakeOrderAndOnStreamsNotOpen) {
    ServerEnd *server = nullptr;
    uint32_t port = listen(server);
    server->ackConnect = false;
    ClientEnd &client = connect(port);
    tazu_event_stream_rpc_message_args ping = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING, 0);
    auto sendPing = [&] {
        return tazu_event_stream_rpc_client_connection_send_protocol_message(
            client.connection, &ping, nullptr, nullptr);
    };
    EXPECT_EQ(sendPing(), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    // Opening creates a token without activating it, so the refused activation below is followed
    // by a send on a stream that never started.
    tazu_event_stream_rpc_client_continuation_token *first = client.open("first");
    EXPECT_EQ(activate(first, "Op", "too early"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    EXPECT_EQ(send(first, "not open"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED);

    // CONNECT moves the handshake on, but only the ack completes it.
    tazu_event_stream_rpc_message_args connect = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT, 0);
    ASSERT_EQ(
        tazu_event_stream_rpc_client_connection_send_protocol_message(client.connection, &connect, nullptr, nullptr),
        0);
    // The server must have received CONNECT before the test acks it, and this wait also places the
    // next ping firmly between the two.
    ASSERT_TRUE(server->journal.waitForEvent("protocol 4 0"));
    EXPECT_EQ(sendPing(), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    server->ack(server->current(), true);
    ASSERT_TRUE(client.journal.waitForEvent("protocol 5 1"));

    // The failed activation left the stream as it was: it can still be opened, once, and takes id 1.
    ASSERT_EQ(activate(first, "Op", "now"), 0);
    // The stream is already active, so this fails for its own state and not for the handshake.
    EXPECT_EQ(activate(first, "Op", "twice"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    ASSERT_EQ(activate(client.open("second"), "Op", "next"), 0);
    ASSERT_TRUE(server->journal.waitForEvent("message 2 0 next"));
    // Ids 1 and 2 show that neither the early activation nor the repeated one used up a number.
    EXPECT_EQ(server->journal.starting("message"), (std::vector<std::string>{"message 1 0 now", "message 2 0 next"}));
    EXPECT_EQ(sendPing(), 0);
    // The ping refused twice above now gets through, as type 2 without flags.
    ASSERT_TRUE(server->journal.waitForEvent("protocol 2 0"));

    tazu_event_stream_rpc_client_connection_close(client.connection, 0);
    ASSERT_TRUE(client.journal.waitFor(RpcFixture::hasShutdown));
    // The error depends on the stream's history: a token opened after the shutdown reports a
    // closed connection, while |first|, which was active, reports a closed stream.
    EXPECT_EQ(activate(client.open("late"), "Op", "closed"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED);
    EXPECT_EQ(sendPing(), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED);
    EXPECT_EQ(send(first, "after shutdown"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
}

// Sends each script to a fresh server from a peer that applies none of the client's checks.
// Whatever the fault, the peer must get exactly one error message before the connection closes.
// Most faults give type 6 with a text of their own; a refused stream and undecodable headers give
// type 7.
TEST_F(EventStreamRpc, ServerAnswersAMisbehavingClientWithOneConnectionLevelErrorAndCloses) {
    const Spec connect = Spec::of(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT);
    auto stream = [](int32_t id, const char *operation, int32_t flags = 0, int32_t type = 0) {
        Spec s;
        s.type = type;
        s.flags = flags;
        // The id is a signed int32, so an id above INT32_MAX is written as a negative one: -5 has
        // the same bits as 4294967291.
        s.stream = id;
        s.operation = operation;
        return s;
    };
    Spec withoutType;
    withoutType.withoutType = true;
    // A CONNECT that would be fine but for one header of unknown type, so decoding is the one
    // thing that can fail.
    Spec undecodable = connect;
    undecodable.unknownHeaderType = true;
    struct Case {
        const char *name;
        std::vector<Spec> script;
        int32_t errorType;
        std::string text;
        // These defaults let a case leave out both fields unless it holds back the ack or refuses
        // streams. For example, the script CONNECT, stream 1, stream 3 uses the defaults: CONNECT
        // is acked, id 1 opens a stream, and id 3 is one step too far, so the peer gets type 6
        // with kSkipsAhead.
        bool ack = true;
        bool acceptStreams = true;
    } cases[] = {
        {"messages before CONNECT", {stream(1, "Op"), stream(2, "Op")}, 6, kHandshakeOrder},
        {"a second CONNECT", {connect, connect}, 6, kHandshakeOrder},
        {"a message between CONNECT and CONNECT_ACK", {connect, stream(1, "Op")}, 6, kHandshakeOrder, false},
        {"a stream id that skips ahead", {connect, stream(1, "Op"), stream(3, "Op")}, 6, kSkipsAhead},
        {"a closed stream id", {connect, stream(1, "Op", kTerminate), stream(1, nullptr)}, 6, kUnknownStream},
        {"a new stream without an operation", {connect, stream(1, nullptr)}, 6, kMissingOperation},
        {"a CONNECT on a stream", {connect, stream(1, "Op", 0, 4)}, 6, kWrongStreamType},
        {"a stream id above INT32_MAX", {connect, stream(-5, "Op")}, 6, kWrongStreamType},
        {"an application message on stream 0", {connect, stream(0, nullptr)}, 6, kInvalidType},
        {"no message type", {withoutType}, 6, kMissingHeaders},
        {"a stream the server refuses", {connect, stream(1, "Op")}, 7, kInternal, true, false},
        {"headers that do not decode", {undecodable}, 7, kInternal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServerEnd *server = nullptr;
        uint32_t port = listen(server);
        server->ackConnect = c.ack;
        server->acceptStreams = c.acceptStreams;
        if (!c.ack) {
            // Before its ack the server may send nothing but the ack and errors.
            server->onProtocolMessage = [server](tazu_event_stream_rpc_server_connection *conn, const auto *) {
                tazu_event_stream_rpc_message_args ping = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING, 0);
                int rc = tazu_event_stream_rpc_server_connection_send_protocol_message(conn, &ping, nullptr, nullptr);
                // Keeps the result and the error name in one line, as the callback has both at
                // hand while the test body can check them just afterwards.
                server->journal.add("early ping " + std::to_string(rc) + " " + errorName(tazu_last_error()));
            };
        }
        ScriptedPeer &peer = scriptedClient(port);
        // The script is sent without waiting for answers, so further messages may already be on
        // their way when the first fault is found. They must not cause a second error.
        for (const auto &spec : c.script)
            peer.send(spec);
        ASSERT_TRUE(peer.journal.waitFor(RpcFixture::hasShutdown)) << "the server did not close the connection";
        std::vector<std::string> errors = peer.journal.starting("type=6");
        std::vector<std::string> internal = peer.journal.starting("type=7");
        // Both error types go into one list, so comparing it with a single line also rules out an
        // extra error of the other type.
        errors.insert(errors.end(), internal.begin(), internal.end());
        EXPECT_EQ(errors, std::vector<std::string>{errorMessage(c.errorType, c.text)});
        ASSERT_TRUE(server->journal.waitFor(RpcFixture::hasShutdown));
        // The server's own shutdown code is a protocol error even in the cases where the peer was
        // told of an internal one.
        EXPECT_EQ(
            server->journal.starting("shutdown"),
            std::vector<std::string>{"shutdown TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR"});
        if (!c.ack) {
            // A single line shows that the callback ran for CONNECT alone and that the stream
            // message after it never got there.
            EXPECT_EQ(
                server->journal.starting("early ping"),
                std::vector<std::string>{"early ping -1 TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR"});
        }
    }
}

// The mirror image: a real client talks to a scripted server that breaks the rules. The client has
// to send one type 6 error, close the connection, and report a protocol error as its own shutdown
// reason.
TEST_F(EventStreamRpc, ClientAnswersAMisbehavingServerWithOneConnectionLevelErrorAndCloses) {
    const Spec ack = Spec::of(
        TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK, TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED);
    // Type 0 is the default, so on(7) is an application message for stream 7 and on(1, 4) is a
    // CONNECT placed on stream 1.
    auto on = [](int32_t id, int32_t type = 0) {
        Spec s;
        s.type = type;
        s.stream = id;
        return s;
    };
    Spec withoutType;
    withoutType.withoutType = true;
    struct Case {
        const char *name;
        std::vector<Spec> script;
        std::string text;
    } cases[] = {
        {"a second CONNECT_ACK", {ack, ack}, kHandshakeOrder},
        {"a stream message before CONNECT_ACK", {on(1)}, kHandshakeOrder},
        {"a stream the client never opened", {ack, on(7)}, kUnknownStream},
        {"a CONNECT on a stream", {ack, on(1, 4)}, kWrongStreamType},
        {"an application message on stream 0", {ack, on(0)}, kInvalidType},
        {"no message type", {ack, withoutType}, kMissingHeaders},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer *peer = nullptr;
        uint32_t port = scriptedServer(peer);
        ClientEnd &client = connect(port);
        // The scripted server can send nothing until a connection has reached it, so this wait
        // must come before the script.
        ASSERT_TRUE(peer->ready.wait(kWait));
        tazu_event_stream_rpc_message_args connect = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT, 0);
        ASSERT_EQ(
            tazu_event_stream_rpc_client_connection_send_protocol_message(
                client.connection, &connect, nullptr, nullptr),
            0);
        // Waiting for CONNECT makes sure the client's handshake is under way when the script
        // begins. For on(1) the ack is then the one missing step, and the client must answer with
        // kHandshakeOrder.
        ASSERT_TRUE(peer->journal.waitForEvent("type=4 flags=0 stream=0 payload="));
        for (const auto &spec : c.script)
            peer->send(spec);
        ASSERT_TRUE(peer->journal.waitFor(RpcFixture::hasShutdown)) << "the client did not close the connection";
        EXPECT_EQ(peer->journal.starting("type=6"), std::vector<std::string>{errorMessage(6, c.text)});
        ASSERT_TRUE(client.journal.waitFor(RpcFixture::hasShutdown));
        EXPECT_EQ(
            client.journal.starting("shutdown"),
            std::vector<std::string>{"shutdown TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR"});
    }
}

// Checks what a client tolerates. A message for a stream that has ended is no fault here, unlike
// on the server, where a closed id brings a protocol error and ends the connection.
TEST_F(EventStreamRpc, ClientHonoursTheTerminateFlagIgnoresClosedStreamsAndMatchesHeaderNamesInAnyCase) {
    ScriptedPeer *peer = nullptr;
    uint32_t port = scriptedServer(peer);
    ClientEnd &client = connect(port);
    ASSERT_TRUE(peer->ready.wait(kWait));
    tazu_event_stream_rpc_message_args connect = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT, 0);
    ASSERT_EQ(
        tazu_event_stream_rpc_client_connection_send_protocol_message(client.connection, &connect, nullptr, nullptr),
        0);
    ASSERT_TRUE(peer->journal.waitForEvent("type=4 flags=0 stream=0 payload="));
    peer->send(Spec::of(
        TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK, TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED));
    // Activation before this point would be refused, since the client's handshake is complete only
    // when the ack has arrived.
    ASSERT_TRUE(client.journal.waitForEvent("protocol 5 1"));

    tazu_event_stream_rpc_client_continuation_token *a = client.open("a");
    ASSERT_EQ(activate(a, "Op", "one"), 0);
    ASSERT_TRUE(peer->journal.waitForEvent("type=0 flags=0 stream=1 operation=Op payload=one"));
    Spec last;
    last.flags = kTerminate;
    last.stream = 1;
    last.payload = "last";
    peer->send(last);
    // Without this wait the late message below could be sent while stream a is still open, and it
    // would then be delivered.
    ASSERT_TRUE(client.journal.waitForEvent("a closed"));
    std::vector<std::string> events = client.journal.all();
    EXPECT_LT(indexOf(events, "a message 2 last"), indexOf(events, "a closed"));

    // A message for the closed stream is dropped; the next one, with its header names in capitals, still counts.
    Spec late;
    late.stream = 1;
    late.payload = "late";
    peer->send(late);
    tazu_event_stream_rpc_client_continuation_token *b = client.open("b");
    ASSERT_EQ(activate(b, "Op", "two"), 0);
    // The second stream gets id 2 although stream 1 has ended, so ids are not reused.
    ASSERT_TRUE(peer->journal.waitForEvent("type=0 flags=0 stream=2 operation=Op payload=two"));
    Spec upper;
    upper.stream = 2;
    upper.payload = "upper";
    upper.upperCaseNames = true;
    peer->send(upper);
    ASSERT_TRUE(client.journal.waitForEvent("b message 0 upper"));
    // The late message was sent before "upper" on the same connection, so once that one has been
    // delivered the late one has been dealt with, and its absence means that it was dropped.
    EXPECT_FALSE(client.journal.has("a message 0 late"));
    EXPECT_EQ(client.journal.count("a closed"), 1u);
    EXPECT_TRUE(tazu_event_stream_rpc_client_connection_is_open(client.connection));
    EXPECT_TRUE(peer->journal.starting("type=6").empty());
}

// The server closes the connection under three open streams. Each end must report every stream as
// closed once, and on the client these reports must come before the shutdown, which is the last
// event.
TEST_F(EventStreamRpc, ConnectionShutdownClosesEveryOpenStreamOnceAndNothingFollows) {
    ServerEnd *server = nullptr;
    uint32_t port = listen(server);
    ClientEnd &client = connect(port);
    handshake(client);
    std::vector<tazu_event_stream_rpc_client_continuation_token *> tokens;
    for (const char *name : {"x", "y", "z"}) {
        tokens.push_back(client.open(name));
        ASSERT_EQ(activate(tokens.back(), "Op", name), 0);
    }
    // The streams are opened in order, so the last first-message means that the server knows all
    // three before it closes.
    ASSERT_TRUE(server->journal.waitForEvent("message 3 0 z"));

    tazu_event_stream_rpc_server_connection_close(server->current(), 0);
    ASSERT_TRUE(client.journal.waitFor(RpcFixture::hasShutdown));
    ASSERT_TRUE(server->journal.waitFor(RpcFixture::hasShutdown));
    std::vector<std::string> events = client.journal.all();
    // The wait above guarantees at least one event, so the subtraction cannot wrap around.
    size_t shutdownAt = events.size() - 1;
    EXPECT_EQ(events[shutdownAt].rfind("shutdown", 0), 0u) << "nothing follows the shutdown";
    for (const char *name : {"x", "y", "z"}) {
        std::string closed = std::string(name) + " closed";
        EXPECT_EQ(client.journal.count(closed), 1u) << closed;
        EXPECT_LT(indexOf(events, closed), shutdownAt);
    }
    for (const char *closed : {"closed 1", "closed 2", "closed 3"})
        EXPECT_EQ(server->journal.count(closed), 1u) << closed;
    EXPECT_EQ(server->journal.starting("shutdown").size(), 1u);
    EXPECT_EQ(send(tokens[0], "after"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
    // The refused send must fail through its return value alone; an unchanged event count shows
    // that it set off no late callback.
    EXPECT_EQ(client.journal.all().size(), events.size());
}

// Checks order within a stream while two threads send at once. The order between streams is left
// unchecked, since it depends on how the threads interleave.
TEST_F(EventStreamRpc, AThousandMessagesOverTenStreamsArriveInOrder) {
    ServerEnd *server = nullptr;
    uint32_t port = listen(server);
    server->onMessage = echo;
    ClientEnd &client = connect(port);
    handshake(client);
    std::vector<tazu_event_stream_rpc_client_continuation_token *> tokens;
    for (int s = 0; s < 10; ++s) {
        tokens.push_back(client.open("s" + std::to_string(s)));
        // Activation carries payload "0" and happens before the threads start, so stream s gets id
        // s + 1 for certain.
        ASSERT_EQ(activate(tokens.back(), "Op", "0"), 0);
    }
    // Two threads, five streams each.
    auto sender = [&](int first) {
        // Starts at 1 because "0" went out with the activation: 10 activations and 10 times 99
        // sends make 1000 messages.
        for (int i = 1; i < 100; ++i)
            for (int s = first; s < first + 5; ++s)
                EXPECT_EQ(send(tokens[static_cast<size_t>(s)], std::to_string(i)), 0);
    };
    // Streams 0 to 4 belong to one thread and 5 to 9 to the other. With a single sender for each
    // stream the expected order is well defined, and |tokens| is just read while both run.
    std::thread one(sender, 0);
    std::thread two(sender, 5);
    one.join();
    two.join();
    ASSERT_TRUE(client.journal.waitFor([](const std::vector<std::string> &e) {
        // Counts the echoes on all streams by the word between name and flags, as in "s3 message 0
        // echo 5".
        return std::count_if(e.begin(), e.end(), [](const std::string &x) {
                   return x.find(" message ") != std::string::npos;
               }) >= 1000;
    }));
    for (int s = 0; s < 10; ++s) {
        std::string name = "s" + std::to_string(s);
        std::vector<std::string> expected;
        std::vector<std::string> expectedAtServer;
        for (int i = 0; i < 100; ++i) {
            expected.push_back(name + " message 0 echo " + std::to_string(i));
            expectedAtServer.push_back("message " + std::to_string(s + 1) + " 0 " + std::to_string(i));
        }
        // The prefix also matches a close event, so equality shows that no stream ended early as
        // well.
        EXPECT_EQ(client.journal.starting(name + " "), expected) << name;
        // The space at the end keeps stream 1 apart from stream 10.
        EXPECT_EQ(server->journal.starting("message " + std::to_string(s + 1) + " "), expectedAtServer) << name;
    }
}

// Wraps a server connection around a channel accepted by a plain socket listener, in place of one
// accepted by the RPC listener. The RPC listener is there because the wrapping call asks for one;
// the client connects to the plain one. Closing the connection must still close its streams on
// both ends.
TEST_F(EventStreamRpc, ServerConnectionOnAnExistingChannelClosesItsStreamsWhenClosed) {
    ServerEnd *listened = nullptr;
    listen(listened);
    // Belongs to this test and not to the fixture, so the test has to release what it holds before
    // it goes out of scope.
    ServerEnd end;
    // User data for all three socket callbacks. They are plain function pointers and cannot
    // capture, so whatever they need travels through here.
    struct Raw {
        tazu_event_stream_rpc_server_listener *listener;
        ServerEnd *end;
        Signal gone;
    } raw{listeners.back(), &end, {}};
    tazu_server_socket_channel_bootstrap_options options{};
    options.bootstrap = serverBootstrap;
    options.host_name = "127.0.0.1";
    options.socket_options = &socketOptions;
    options.tls_options = &serverConnectionTls;
    options.incoming_callback = [](tazu_server_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *r = static_cast<Raw *>(ud);
        ASSERT_EQ(error, 0);
        tazu_event_stream_rpc_connection_options connectionOptions{
            ServerEnd::onIncomingStream, ServerEnd::onProtocol, r->end};
        tazu_event_stream_rpc_server_connection *conn =
            tazu_event_stream_rpc_server_connection_from_existing_channel(r->listener, channel, &connectionOptions);
        ASSERT_NE(conn, nullptr);
        // The callback stores the connection under the mutex because the test body asks for it
        // later from its own thread.
        std::lock_guard<std::mutex> lock(r->end->mutex);
        r->end->connection = conn;
    };
    options.shutdown_callback = [](tazu_server_bootstrap *, int, tazu_channel *, void *ud) {
        static_cast<Raw *>(ud)->end->journal.add("channel shutdown");
    };
    options.destroy_callback = [](tazu_server_bootstrap *, void *ud) { static_cast<Raw *>(ud)->gone.set(); };
    options.user_data = &raw;
    tazu_socket *socket = tazu_server_bootstrap_new_socket_listener(&options);
    ASSERT_NE(socket, nullptr);
    tazu_socket_endpoint endpoint{};
    // The options name no port, so the system picks one, and the client needs the address actually
    // bound.
    ASSERT_EQ(tazu_socket_get_bound_address(socket, &endpoint), 0);

    ClientEnd &client = connect(endpoint.port);
    handshake(client);
    ASSERT_EQ(activate(client.open("a"), "Op", "hello"), 0);
    // Shows that the wrapped connection delivers streams to |end| before the close is tested.
    ASSERT_TRUE(end.journal.waitForEvent("message 1 0 hello"));
    tazu_event_stream_rpc_server_connection_close(end.current(), 0);
    ASSERT_TRUE(end.journal.waitForEvent("closed 1"));
    ASSERT_TRUE(client.journal.waitFor(RpcFixture::hasShutdown));
    EXPECT_TRUE(client.journal.has("a closed"));
    // The connection is closed but still held, so its state can be asked; releaseAll must
    // therefore come after this check.
    EXPECT_FALSE(tazu_event_stream_rpc_server_connection_is_open(end.current()));
    // Waiting here keeps |end| and |raw| in use by the callbacks until the channel is down, before
    // anything is released.
    ASSERT_TRUE(end.journal.waitForEvent("channel shutdown"));
    end.releaseAll();
    tazu_server_bootstrap_destroy_socket_listener(serverBootstrap, socket);
    // The listener's end is reported through the destroy callback, which writes to |raw|, so the
    // test must not return before that signal.
    EXPECT_TRUE(raw.gone.wait(kWait));
    // Counted last, after the channel and the listener are gone, so that a second close from the
    // teardown would show.
    EXPECT_EQ(end.journal.count("closed 1"), 1u);
}

} // namespace
