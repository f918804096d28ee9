/*
 * Builds HTTP/1 messages and runs them through the encoder, so that a test can compare the exact
 * bytes that come out. A test makes a message with request() or response(), perhaps over a
 * BodyStream, builds it into an EncoderDriver and then calls encode(), which collects the output
 * through a buffer of the size under test. The driver's chunk list is shared with the built
 * message: encode() appends to it while the encoder waits, and each chunk's completion callback
 * reports back into the driver. Body streams have to outlive the messages and drivers that use
 * them.
 */
#pragma once

#include "http_test_support.h"

#include "private/h1_encoder.h"

#include <tazu/http/request_response.h>
#include <tazu/io/io.h>
#include <tazu/io/stream.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace httptest {

struct MessageDeleter {
    void operator()(tazu_http_message *m) const { tazu_http_message_release(m); }
};
using MessagePtr = std::unique_ptr<tazu_http_message, MessageDeleter>;

// A body stream over bytes the test keeps; with |lengthKnown| false it cannot tell its length, like a pipe.
class BodyStream {
public:
    explicit BodyStream(std::string bytes, bool lengthKnown = true) : bytes_(std::move(bytes)), known_(lengthKnown) {
        // The C stream points back at this object, so a BodyStream must stay at its address once
        // get() has been handed out; a copy would still read through the original.
        stream_.impl = this;
        stream_.vtable = &kVtable;
        // The callback for the last release does nothing, because the stream is a member of this
        // object and whoever made the BodyStream frees it.
        tazu_ref_count_init(&stream_.ref_count, this, [](void *) {});
    }
    tazu_input_stream *get() { return &stream_; }
    bool failReads = false;

private:
    static BodyStream *self(tazu_input_stream *s) { return static_cast<BodyStream *>(s->impl); }
    // There is no rewinding: once read, a BodyStream is used up, so a test needs a new one for
    // each run.
    static int seek(tazu_input_stream *, int64_t, tazu_stream_seek_basis) {
        return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
    }
    static int read(tazu_input_stream *s, tazu_byte_buf *dest) {
        BodyStream *b = self(s);
        if (b->failReads)
            return tazu_raise_error(TAZU_IO_STREAM_READ_FAILED);
        // Limited by both the room in the buffer and the bytes left: with 5 bytes left and room
        // for 3, one call gives 3 and the next gives 2. At the end n is 0 and the read still
        // succeeds.
        size_t n = std::min(dest->capacity - dest->len, b->bytes_.size() - b->offset_);
        tazu_byte_buf_write(dest, reinterpret_cast<const uint8_t *>(b->bytes_.data()) + b->offset_, n);
        b->offset_ += n;
        return 0;
    }
    static int status(tazu_input_stream *s, tazu_stream_status *out) {
        BodyStream *b = self(s);
        // True as soon as the last byte is handed out, without a further empty read; a stream over
        // no bytes is at its end from the start.
        out->is_end_of_stream = b->offset_ == b->bytes_.size();
        out->is_valid = true;
        return 0;
    }
    // Gives the full length, not what is left: after 3 of 5 bytes were read it is still 5.
    static int length(tazu_input_stream *s, int64_t *out) {
        BodyStream *b = self(s);
        if (!b->known_)
            return tazu_raise_error(TAZU_IO_STREAM_GET_LENGTH_UNSUPPORTED);
        *out = static_cast<int64_t>(b->bytes_.size());
        return 0;
    }
    static inline const tazu_input_stream_vtable kVtable = {seek, read, status, length, nullptr, nullptr};

    tazu_input_stream stream_{};
    std::string bytes_;
    size_t offset_ = 0;
    bool known_;
};

inline MessagePtr request(
    const std::string &method,
    const std::string &path,
    const std::vector<std::pair<std::string, std::string>> &headers,
    tazu_input_stream *body = nullptr) {
    MessagePtr m(tazu_http_message_new_request(tazu_default_allocator()));
    // An empty method or path is left unset, which is how a test gets a request that lacks one.
    if (!method.empty())
        tazu_http_message_set_request_method(m.get(), cursor(method));
    if (!path.empty())
        tazu_http_message_set_request_path(m.get(), cursor(path));
    for (const auto &[name, value] : headers)
        tazu_http_headers_add(tazu_http_message_get_headers(m.get()), cursor(name), cursor(value));
    tazu_http_message_set_body_stream(m.get(), body);
    return m;
}

inline MessagePtr response(
    int status, const std::vector<std::pair<std::string, std::string>> &headers, tazu_input_stream *body = nullptr) {
    MessagePtr m(tazu_http_message_new_response(tazu_default_allocator()));
    // A negative status is left unset, while small ones such as 7 are passed on.
    if (status >= 0)
        tazu_http_message_set_response_status(m.get(), status);
    for (const auto &[name, value] : headers)
        tazu_http_headers_add(tazu_http_message_get_headers(m.get()), cursor(name), cursor(value));
    tazu_http_message_set_body_stream(m.get(), body);
    return m;
}

// One user chunk as the stream's writer hands it over: data, extensions, and what its completion reported.
struct ChunkSpec {
    std::string data;
    std::vector<std::pair<std::string, std::string>> extensions;
    // UINT64_MAX stands for "use data.size()". A spec of {"x", {}, 4} declares 4 bytes over a
    // stream that holds 1.
    uint64_t claimedSize = UINT64_MAX; // the size the chunk declares, when not that of its data
};

// Drives one encoder message through buffers of |bufferSize| bytes; user chunks are handed over one at a time,
// whenever the encoder waits for them.
class EncoderDriver {
public:
    // The list has to be initialised before a message is built, since building stores its address
    // in the message. That address is also why the driver cannot be copied.
    EncoderDriver() { tazu_linked_list_init(&chunks_); }
    ~EncoderDriver() {
        while (!tazu_linked_list_empty(&chunks_)) {
            // The node lies inside the chunk, so it is unlinked before the chunk that contains it
            // is destroyed.
            auto *chunk = TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&chunks_), tazu_h1_chunk, node);
            tazu_h1_chunk_destroy(chunk);
        }
        tazu_h1_encoder_message_clean_up(&message_);
        // Streams go last, because the chunks destroyed above were made over them.
        streams_.clear();
    }
    EncoderDriver(const EncoderDriver &) = delete;
    EncoderDriver &operator=(const EncoderDriver &) = delete;

    // 0 or the error of building the message.
    int buildRequest(const tazu_http_message *request) {
        return tazu_h1_encoder_message_init_from_request(&message_, tazu_default_allocator(), request, &chunks_)
                   ? tazu_last_error()
                   : 0;
    }
    int buildResponse(const tazu_http_message *response, bool answersHead = false) {
        return tazu_h1_encoder_message_init_from_response(
                   &message_, tazu_default_allocator(), response, answersHead, &chunks_)
                   ? tazu_last_error()
                   : 0;
    }
    tazu_h1_encoder_message &message() { return message_; }
    std::deque<ChunkSpec> pendingChunks;
    std::vector<int> completions; // error code of each completed chunk, in order
    size_t chunksLeftInList() const {
        size_t n = 0;
        for (auto *node = tazu_linked_list_begin(&chunks_); node != tazu_linked_list_end(&chunks_);
             node = tazu_linked_list_next(node))
            ++n;
        return n;
    }

    // The bytes written; |*error| the error that stopped it, 0 when the message finished.
    std::string encode(size_t bufferSize, int *error) {
        *error = 0;
        tazu_h1_encoder encoder;
        tazu_h1_encoder_init(&encoder, tazu_default_allocator());
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(tazu_h1_encoder_start_message(&encoder, &message_, nullptr), 0);
        std::string out;
        std::vector<uint8_t> storage(bufferSize);
        // Counts calls in a row that wrote nothing; the third ends the loop, so a stalled encoder
        // cannot hang the test.
        int idle = 0;
        while (tazu_h1_encoder_is_message_in_progress(&encoder) && idle < 3) {
            if (tazu_h1_encoder_is_waiting_for_chunks(&encoder)) {
                if (pendingChunks.empty()) {
                    *error = -1; // waits for chunks nobody will give
                    break;
                }
                // The spec is dropped right after this call, so handOver() must not leave the
                // chunk pointing into it.
                handOver(pendingChunks.front());
                pendingChunks.pop_front();
            }
            // A fresh, empty view of the same storage each time, so buf.len counts this call's
            // bytes alone. Bytes from a call that fails are not added to the result.
            tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
            if (tazu_h1_encoder_process(&encoder, &buf) != 0) {
                *error = tazu_last_error();
                break;
            }
            idle = buf.len == 0 ? idle + 1 : 0;
            out.append(reinterpret_cast<const char *>(buf.buffer), buf.len);
        }
        tazu_h1_encoder_clean_up(&encoder);
        return out;
    }

private:
    void handOver(const ChunkSpec &spec) {
        // The stream takes its own copy of the data, and the unique_ptr keeps its address fixed
        // while the vector grows.
        streams_.push_back(std::make_unique<BodyStream>(spec.data));
        std::vector<tazu_http1_chunk_extension> extensions;
        for (const auto &[k, v] : spec.extensions)
            extensions.push_back({cursor(k), cursor(v)});
        tazu_http1_chunk_options options{};
        options.chunk_data = streams_.back()->get();
        options.chunk_data_size = spec.claimedSize != UINT64_MAX ? spec.claimedSize : spec.data.size();
        // This array ends with the function. That is enough because the chunk's size line,
        // extensions included, is written when the chunk is created.
        options.extensions = extensions.data();
        options.num_extensions = extensions.size();
        options.on_complete = [](tazu_http_stream *, int error, void *ud) {
            static_cast<EncoderDriver *>(ud)->completions.push_back(error);
        };
        options.user_data = this;
        tazu_h1_chunk *chunk = tazu_h1_chunk_new(tazu_default_allocator(), &options);
        ASSERT_NE(chunk, nullptr);
        // From here the chunk belongs to the list; whatever is still linked at the end is
        // destroyed by the destructor.
        tazu_linked_list_push_back(&chunks_, &chunk->node);
    }

    tazu_linked_list chunks_{};
    tazu_h1_encoder_message message_{};
    std::vector<std::unique_ptr<BodyStream>> streams_;
};

} // namespace httptest
