/*
 * Builds HTTP/2 wire bytes from plain values and turns what the decoder reports into text, so a
 * test can compare lists of strings. The builders stack: be() writes integers, frame() puts the
 * nine-byte header before a payload, and headerFrames() cuts up an HPACK block made by the literal
 * helpers. H2DecoderDriver::feed() passes such bytes to the decoder, whose callbacks append lines
 * to one event list, while body bytes collect apart until something flushes them. PeakAllocator
 * can serve as the decoder's allocator and then has to outlive the driver.
 */
#pragma once

// HTTP/2 frames built by hand, a driver of the frame decoder that writes what it reports as lines, and an allocator
// that measures the most memory held at once.

#include "hpack_support.h"
#include "http_test_support.h"

#include "private/h2_decoder.h"
#include "private/h2_frames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace httptest {

constexpr uint8_t kData = 0x0, kHeaders = 0x1, kPriority = 0x2, kRstStream = 0x3, kSettings = 0x4, kPushPromise = 0x5,
                  kPing = 0x6, kGoaway = 0x7, kWindowUpdate = 0x8, kContinuation = 0x9;
// The meaning of a bit depends on the frame type: 0x1 is END_STREAM on DATA and HEADERS but ACK on
// SETTINGS and PING.
constexpr uint8_t kEndStream = 0x1, kAck = 0x1, kEndHeaders = 0x4, kPadded = 0x8, kPriorityFlag = 0x20;

// Big-endian, as HTTP/2 wants its integers: be(1000, 3) gives 00 03 E8. Bits above the requested
// width are dropped, so be(300, 1) gives 2C.
inline std::string be(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Length in three bytes, type and flags in one each, stream id in four. Nothing is checked, so a
// test can also build frames that break the protocol, such as one with the reserved top bit of the
// stream id set.
inline std::string frame(uint8_t type, uint8_t flags, uint32_t stream, std::string_view payload) {
    return be(payload.size(), 3) + be(type, 1) + be(flags, 1) + be(stream, 4) + std::string(payload);
}

// One six-byte entry of a SETTINGS payload: setting(4, 1024) gives 00 04 00 00 04 00. Several
// entries are simply joined.
inline std::string setting(uint16_t id, uint32_t value) {
    return be(id, 2) + be(value, 4);
}

// The empty SETTINGS every connection opens with.
inline std::string settingsFrame() {
    return frame(kSettings, 0, 0, "");
}

// An HPACK literal without indexing, raw strings (each shorter than 127 bytes).
inline std::string lit(std::string_view name, std::string_view value) {
    // The zero byte announces a literal whose name is spelled out. A length below 127 fits the
    // seven-bit prefix, and the clear top bit marks the string as not Huffman coded.
    return std::string(1, '\0') + be(name.size(), 1) + std::string(name) + be(value.size(), 1) + std::string(value);
}

// An HPACK string literal, raw, of any length.
inline std::string hpackString(std::string_view text) {
    std::string out;
    size_t n = text.size();
    // 127 itself takes the long form, because a prefix of seven ones means that more length bytes
    // follow. It is written as 7F 00.
    if (n < 127) {
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(0x7f);
        n -= 127;
        // The rest goes out in groups of seven bits, lowest first, with the top bit set on those
        // that have a successor. For 300 bytes, 173 is left after the prefix: AD holds its low
        // bits (45), 01 the remaining 128, so the length reads 7F AD 01.
        while (n >= 128) {
            out.push_back(static_cast<char>((n & 0x7f) | 0x80));
            n >>= 7;
        }
        out.push_back(static_cast<char>(n));
    }
    return out + std::string(text);
}

// A literal without indexing of any length.
inline std::string longLit(std::string_view name, std::string_view value) {
    return std::string(1, '\0') + hpackString(name) + hpackString(value);
}

// |block| as HEADERS and CONTINUATION frames of at most |fragment| bytes, END_HEADERS on the last.
inline std::string headerFrames(uint32_t stream, std::string_view block, size_t fragment, uint8_t firstFlags = 0) {
    std::string out;
    size_t at = 0;
    bool first = true;
    // Ten bytes with a fragment of 4 become HEADERS with 4, CONTINUATION with 4 and CONTINUATION
    // with 2, the last carrying END_HEADERS. The body runs at least once, so an empty block still
    // gives one HEADERS frame. The fragment has to be above zero, or a block with bytes in it
    // would not advance.
    do {
        size_t n = std::min(fragment, block.size() - at);
        bool last = at + n == block.size();
        // The caller's flags go on the HEADERS frame alone: END_STREAM, for one, is not defined
        // for CONTINUATION.
        uint8_t flags = static_cast<uint8_t>((first ? firstFlags : 0) | (last ? kEndHeaders : 0));
        out += frame(first ? kHeaders : kContinuation, flags, stream, block.substr(at, n));
        at += n;
        first = false;
    } while (at < block.size());
    return out;
}

inline const char *blockName(tazu_http_header_block block) {
    switch (block) {
        case TAZU_HTTP_HEADER_BLOCK_MAIN:
            return "main";
        case TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL:
            return "informational";
        case TAZU_HTTP_HEADER_BLOCK_TRAILING:
            return "trailing";
    }
    return "?";
}

// Lines: "headers:1", "header:1:main:name=value", "end-headers:1:main" (":malformed" added), "promise:1:2",
// "promise-header:1:name=value", "end-promise:1", "data-begin:1:len=10:pad=0" (":end" added), "data:1:<bytes>" (pieces
// joined), "data-end:1", "end-stream:1", "rst:1:8", "ping:<hex>", "ping-ack:<hex>", "settings-ack",
// "settings:1=4096,..." , "goaway:3:2:<debug>", "window:0:100", and at a failure "error:<HTTP/2 code>".
class H2DecoderDriver {
public:
    explicit H2DecoderDriver(
        bool server = false, tazu_allocator *allocator = tazu_default_allocator(), bool skipPreface = false) {
        tazu_h2_decoder_params params{};
        params.alloc = allocator;
        params.vtable = &kVtable;
        // The callbacks find the driver through this address, so the object must stay where it is,
        // which is why copying is deleted.
        params.userdata = this;
        params.logging_id = this;
        params.is_server = server;
        params.skip_connection_preface = skipPreface;
        decoder_ = tazu_h2_decoder_new(&params);
    }
    ~H2DecoderDriver() { tazu_h2_decoder_destroy(decoder_); }
    H2DecoderDriver(const H2DecoderDriver &) = delete;
    H2DecoderDriver &operator=(const H2DecoderDriver &) = delete;

    // Fails the first header callback whose name is this, with {CANCEL, TAZU_ERROR_HTTP_CALLBACK_FAILURE}.
    std::string failOnHeader;

    // False once the decoder failed; nothing is fed after that.
    bool feed(std::string_view bytes) {
        if (failed_)
            return false;
        tazu_byte_cursor input = tazu_byte_cursor_from_array(bytes.data(), bytes.size());
        tazu_h2err err = tazu_h2_decode(decoder_, &input);
        if (tazu_h2err_failed(err)) {
            failed_ = true;
            error_ = err;
            // Body bytes received before the failure get their line ahead of the error line, as
            // they arrived first.
            flushData();
            events_.push_back(
                std::string("error:") + tazu_http2_error_code_to_str(static_cast<tazu_http2_error_code>(err.h2_code)));
            return false;
        }
        // The decoder advances the cursor as it reads, so what is left in it shows input that was
        // not taken.
        EXPECT_EQ(input.len, 0u) << "a successful call takes all its input";
        return true;
    }
    // Stops at the first piece that fails, and the later ones are not fed.
    bool feedPieces(const std::vector<std::string> &pieces) {
        for (const auto &p : pieces)
            if (!feed(p))
                return false;
        return true;
    }
    // Calling this in the middle of a body closes the current data line: bytes that arrive
    // afterwards start a second one.
    std::vector<std::string> events() {
        flushData();
        return events_;
    }
    tazu_h2_decoder *get() { return decoder_; }
    tazu_h2err error() const { return error_; }

private:
    static H2DecoderDriver *self(void *ud) { return static_cast<H2DecoderDriver *>(ud); }
    // The lines other than data and error come through here, so pending body bytes are written
    // before the event that followed them.
    void add(std::string line) {
        flushData();
        events_.push_back(std::move(line));
    }
    void flushData() {
        if (!data_.empty()) {
            events_.push_back("data:" + std::to_string(dataStream_) + ":" + data_);
            data_.clear();
        }
    }
    static tazu_h2err ok() { return tazu_h2err{0, 0}; }
    // Works once: the name is cleared on a match, so a later header of the same name passes. The
    // callers add their line first, so the refused header still shows in the events.
    tazu_h2err headerResult(const tazu_http_header *header) {
        if (!failOnHeader.empty() && str(header->name) == failOnHeader) {
            failOnHeader.clear();
            return tazu_h2err{TAZU_HTTP2_ERR_CANCEL, TAZU_ERROR_HTTP_CALLBACK_FAILURE};
        }
        return ok();
    }

    static tazu_h2err onHeadersBegin(uint32_t stream, void *ud) {
        self(ud)->add("headers:" + std::to_string(stream));
        return ok();
    }
    static tazu_h2err onHeadersI(
        uint32_t stream,
        const tazu_http_header *header,
        tazu_http_header_name,
        tazu_http_header_block block,
        void *ud) {
        self(ud)->add(
            "header:" + std::to_string(stream) + ":" + blockName(block) + ":" + str(header->name) + "=" +
            str(header->value));
        return self(ud)->headerResult(header);
    }
    static tazu_h2err onHeadersEnd(uint32_t stream, bool malformed, tazu_http_header_block block, void *ud) {
        self(ud)->add(
            "end-headers:" + std::to_string(stream) + ":" + blockName(block) + (malformed ? ":malformed" : ""));
        return ok();
    }
    static tazu_h2err onPushPromiseBegin(uint32_t stream, uint32_t promised, void *ud) {
        self(ud)->add("promise:" + std::to_string(stream) + ":" + std::to_string(promised));
        return ok();
    }
    static tazu_h2err onPushPromiseI(uint32_t stream, const tazu_http_header *header, tazu_http_header_name, void *ud) {
        self(ud)->add("promise-header:" + std::to_string(stream) + ":" + str(header->name) + "=" + str(header->value));
        return self(ud)->headerResult(header);
    }
    static tazu_h2err onPushPromiseEnd(uint32_t stream, bool malformed, void *ud) {
        self(ud)->add("end-promise:" + std::to_string(stream) + (malformed ? ":malformed" : ""));
        return ok();
    }
    static tazu_h2err onDataBegin(uint32_t stream, uint32_t length, uint32_t padding, bool end, void *ud) {
        self(ud)->add(
            "data-begin:" + std::to_string(stream) + ":len=" + std::to_string(length) +
            ":pad=" + std::to_string(padding) + (end ? ":end" : ""));
        return ok();
    }
    // The decoder may hand over one body in several pieces, depending on how the input was split.
    // Joining them gives the same events for the same bytes, however they were fed.
    static tazu_h2err onDataI(uint32_t stream, tazu_byte_cursor data, void *ud) {
        auto *d = self(ud);
        // The flush has to come before dataStream_ changes, since it labels the collected bytes
        // with that field.
        if (!d->data_.empty() && d->dataStream_ != stream)
            d->flushData();
        d->dataStream_ = stream;
        d->data_ += str(data);
        return ok();
    }
    static tazu_h2err onDataEnd(uint32_t stream, void *ud) {
        self(ud)->add("data-end:" + std::to_string(stream));
        return ok();
    }
    static tazu_h2err onEndStream(uint32_t stream, void *ud) {
        self(ud)->add("end-stream:" + std::to_string(stream));
        return ok();
    }
    static tazu_h2err onRstStream(uint32_t stream, uint32_t code, void *ud) {
        self(ud)->add("rst:" + std::to_string(stream) + ":" + std::to_string(code));
        return ok();
    }
    static tazu_h2err onPingAck(uint8_t data[TAZU_H2_PING_DATA_SIZE], void *ud) {
        self(ud)->add("ping-ack:" + hex(std::string_view(reinterpret_cast<char *>(data), TAZU_H2_PING_DATA_SIZE)));
        return ok();
    }
    static tazu_h2err onPing(uint8_t data[TAZU_H2_PING_DATA_SIZE], void *ud) {
        self(ud)->add("ping:" + hex(std::string_view(reinterpret_cast<char *>(data), TAZU_H2_PING_DATA_SIZE)));
        return ok();
    }
    static tazu_h2err onSettingsAck(void *ud) {
        self(ud)->add("settings-ack");
        return ok();
    }
    static tazu_h2err onSettings(const tazu_http2_setting *settings, size_t count, void *ud) {
        // An empty SETTINGS frame without ACK leaves just "settings:".
        std::string line = "settings:";
        for (size_t i = 0; i < count; ++i)
            line += (i ? "," : "") + std::to_string(settings[i].id) + "=" + std::to_string(settings[i].value);
        self(ud)->add(line);
        return ok();
    }
    static tazu_h2err onGoaway(uint32_t last, uint32_t code, tazu_byte_cursor debug, void *ud) {
        self(ud)->add("goaway:" + std::to_string(last) + ":" + std::to_string(code) + ":" + str(debug));
        return ok();
    }
    static tazu_h2err onWindowUpdate(uint32_t stream, uint32_t increment, void *ud) {
        self(ud)->add("window:" + std::to_string(stream) + ":" + std::to_string(increment));
        return ok();
    }

    // Filled by position, so the order must match the members of tazu_h2_decoder_vtable. Several
    // handlers share a signature, onPingAck and onPing or onDataEnd and onEndStream for example,
    // so swapping them would compile and report the wrong events.
    static inline const tazu_h2_decoder_vtable kVtable = {
        onHeadersBegin,
        onHeadersI,
        onHeadersEnd,
        onPushPromiseBegin,
        onPushPromiseI,
        onPushPromiseEnd,
        onDataBegin,
        onDataI,
        onDataEnd,
        onEndStream,
        onRstStream,
        onPingAck,
        onPing,
        onSettingsAck,
        onSettings,
        onGoaway,
        onWindowUpdate,
    };

    tazu_h2_decoder *decoder_ = nullptr;
    std::vector<std::string> events_;
    std::string data_;
    uint32_t dataStream_ = 0;
    bool failed_ = false;
    tazu_h2err error_{0, 0};
};

// Plain malloc underneath, with a size word before each block: the bytes held now and the most ever held at once.
class PeakAllocator {
public:
    // The lambdas capture nothing, so they convert to plain function pointers, and impl leads them
    // back to this object. It therefore has to stay at its address while blocks are in use.
    PeakAllocator() {
        allocator_.mem_acquire = [](tazu_allocator *a, size_t size) { return self(a)->acquire(size); };
        allocator_.mem_release = [](tazu_allocator *a, void *ptr) { self(a)->release(ptr); };
        // The new block is acquired before the old one is released, so both count towards the
        // peak: growing 100 bytes to 200 reaches 300 for a moment. If the new block cannot be had,
        // the old one stays untouched with its owner.
        allocator_.mem_realloc = [](tazu_allocator *a, void *old, size_t, size_t size) {
            void *fresh = self(a)->acquire(size);
            if (fresh != nullptr && old != nullptr) {
                // The size comes from the word stored two places before the block, not from the
                // size the caller passes.
                size_t oldSize = static_cast<size_t *>(old)[-2];
                std::memcpy(fresh, old, oldSize < size ? oldSize : size);
                self(a)->release(old);
            }
            return fresh;
        };
        allocator_.mem_calloc = [](tazu_allocator *a, size_t num, size_t size) {
            void *p = self(a)->acquire(num * size);
            if (p != nullptr)
                std::memset(p, 0, num * size);
            return p;
        };
        allocator_.impl = this;
    }
    tazu_allocator *get() { return &allocator_; }
    // Read without the lock, so ask once no other thread is using the allocator.
    size_t peak() const { return peak_; }
    size_t current() const { return current_; }

private:
    static PeakAllocator *self(tazu_allocator *a) { return static_cast<PeakAllocator *>(a->impl); }
    void *acquire(size_t size) {
        // Two words keep the block 16-aligned.
        auto *block = static_cast<size_t *>(std::malloc(size + 2 * sizeof(size_t)));
        if (block == nullptr)
            return nullptr;
        // The size kept here is the one asked for, so the totals leave out the two extra words.
        // The second word is padding.
        block[0] = size;
        std::lock_guard<std::mutex> lock(mutex_);
        current_ += size;
        peak_ = current_ > peak_ ? current_ : peak_;
        return block + 2;
    }
    void release(void *ptr) {
        if (ptr == nullptr)
            return;
        size_t *block = static_cast<size_t *>(ptr) - 2;
        {
            // The size word is read while the block still exists, and the lock covers just the
            // counter, not the call to free.
            std::lock_guard<std::mutex> lock(mutex_);
            current_ -= block[0];
        }
        std::free(block);
    }
    tazu_allocator allocator_{};
    std::mutex mutex_;
    size_t current_ = 0;
    size_t peak_ = 0;
};

} // namespace httptest
