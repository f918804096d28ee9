/*
 * Turns the callbacks of a tazu_h1_decoder into a flat list of text events, so that a test can
 * compare a whole decoding with one expected list. feed and endOfInput push data into the decoder,
 * which calls back into the static functions with the driver as user data. These append to the
 * shared event list, while body bytes wait in a buffer until the body ends or the list is read.
 * Once a call fails, the error becomes the last event and later input is no longer passed on.
 */
#pragma once

#include "http_test_support.h"

#include "private/h1_decoder.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace httptest {

// Drives a decoder and writes what it reports as lines: "request:GET /", "response:200", "header:Name=Value",
// "body:<bytes>" (consecutive pieces joined), "body-end" (the finished flag), "done", "error:<name>".
class DecoderDriver {
public:
    explicit DecoderDriver(bool requests, tazu_allocator *allocator = tazu_default_allocator()) {
        tazu_h1_decoder_params params{};
        params.alloc = allocator;
        params.scratch_space_initial_size = 256;
        params.is_decoding_requests = requests;
        // The callbacks find the driver through this address, which is why the driver can be
        // neither copied nor moved.
        params.user_data = this;
        params.vtable = {onHeader, onBody, onRequest, onResponse, onDone};
        decoder_ = tazu_h1_decoder_new(&params);
    }
    ~DecoderDriver() { tazu_h1_decoder_destroy(decoder_); }
    DecoderDriver(const DecoderDriver &) = delete;
    DecoderDriver &operator=(const DecoderDriver &) = delete;

    // Which messages (by their index, from 0) answer HEAD: the owner marks them before each call.
    std::vector<bool> head;
    // Refuses the header of this name with TAZU_ERROR_HTTP_CALLBACK_FAILURE.
    std::string failOnHeader;

    // Feeds |bytes| through as many calls as it takes; false once the decoder failed.
    bool feed(std::string_view bytes) {
        tazu_byte_cursor input = tazu_byte_cursor_from_array(bytes.data(), bytes.size());
        while (input.len > 0 && !failed_) {
            size_t index = messages_;
            // Set again before each call because a call stops at the end of a message, and the
            // next one may need another value. messages_ counts each done, informational responses
            // too: with 100 Continue before the final answer, that answer has index 1.
            tazu_h1_decoder_set_body_headers_ignored(decoder_, index < head.size() && head[index]);
            tazu_byte_cursor before = input;
            if (tazu_h1_decode(decoder_, &input) != 0) {
                EXPECT_EQ(input.ptr, before.ptr) << "a failed call must put the input back";
                EXPECT_EQ(input.len, before.len);
                fail();
            }
        }
        return !failed_;
    }
    bool endOfInput() {
        if (!failed_ && tazu_h1_decode_end_of_input(decoder_) != 0) {
            fail();
        }
        return !failed_;
    }
    std::vector<std::string> events() {
        // Reading the list in mid-body closes the current body event; bytes that come later start
        // another one.
        flushBody();
        return events_;
    }
    tazu_h1_decoder *decoder() { return decoder_; }
    int error() const { return error_; }

private:
    void fail() {
        failed_ = true;
        // Saved before any further library call, so that the checks below can compare against the
        // first error.
        error_ = tazu_last_error();
        flushBody();
        events_.push_back("error:" + errorName(error_));
        // Nothing more comes out of a failed decoder, whatever it is given.
        size_t count = events_.size();
        tazu_byte_cursor more = tazu_byte_cursor_from_c_str("HTTP/1.1 200 OK\r\n\r\nGET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(tazu_h1_decode(decoder_, &more), -1);
        EXPECT_EQ(tazu_last_error(), error_);
        EXPECT_EQ(tazu_h1_decode_end_of_input(decoder_), -1);
        // A header, start line or done reported during the two calls above would have added an
        // event.
        EXPECT_EQ(events_.size(), count);
    }
    void flushBody() {
        if (!body_.empty()) {
            events_.push_back("body:" + body_);
            body_.clear();
        }
    }
    static DecoderDriver *self(void *ud) { return static_cast<DecoderDriver *>(ud); }
    static int onHeader(const tazu_h1_decoded_header *header, void *ud) {
        auto *d = self(ud);
        d->flushBody();
        std::string name = str(header->name_data);
        // Logged before the refusal, so a refused header is still the last event ahead of the
        // error.
        d->events_.push_back("header:" + name + "=" + str(header->value_data));
        if (!d->failOnHeader.empty() && name == d->failOnHeader) {
            return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
        }
        return 0;
    }
    static int onBody(const tazu_byte_cursor *data, bool finished, void *ud) {
        auto *d = self(ud);
        d->body_ += str(*data);
        // An empty body gives body-end alone, since flushBody adds nothing for an empty buffer.
        if (finished) {
            d->flushBody();
            d->events_.push_back("body-end");
        }
        return 0;
    }
    static int onRequest(tazu_http_method, const tazu_byte_cursor *method, const tazu_byte_cursor *uri, void *ud) {
        self(ud)->events_.push_back("request:" + str(*method) + " " + str(*uri));
        return 0;
    }
    static int onResponse(int status, void *ud) {
        self(ud)->events_.push_back("response:" + std::to_string(status));
        return 0;
    }
    static int onDone(void *ud) {
        auto *d = self(ud);
        d->flushBody();
        d->events_.push_back("done");
        d->messages_++;
        return 0;
    }

    tazu_h1_decoder *decoder_ = nullptr;
    std::vector<std::string> events_;
    std::string body_;
    size_t messages_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace httptest
