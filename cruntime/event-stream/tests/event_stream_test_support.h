/*
 * Builds event-stream messages byte by byte and turns decoded ones into one-line text, so that
 * tests can compare the library with an independent reading of the format. The CRCs come from
 * zlib, which keeps a checksum mistake in the library from hiding on both sides of a comparison.
 * Encoding runs from header bytes through the two frame overloads; decoding runs from a message
 * through its header list to the describing functions. Library objects sit in small owners whose
 * destructors clean them up, and a Python script can be run from a temporary folder with its
 * output collected.
 */
#pragma once

#include <tazu/common/encoding.h>
#include <tazu/event-stream/event_stream.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace eventstreamtest {

// Initialises the library for the test's lifetime.
class EventStreamLibrary : public ::testing::Test {
protected:
    // The test body runs between these two calls and its locals are destroyed before TearDown, so
    // headers and messages held there are cleaned up while the library is still initialised.
    void SetUp() override { tazu_event_stream_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_event_stream_library_clean_up(); }
};

inline tazu_allocator *alloc() {
    return tazu_default_allocator();
}

// The cursor points at the string's own bytes, so the string must outlive it; a temporary passed
// here lasts just until the end of the calling expression.
inline tazu_byte_cursor cur(const std::string &s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

// Passing an earlier result as |previous| continues the checksum: zcrc(b, zcrc(a)) equals zcrc(a +
// b).
inline uint32_t zcrc(const std::string &bytes, uint32_t previous = 0) {
    return static_cast<uint32_t>(
        crc32(previous, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string be32(uint32_t v) {
    std::string s(4, '\0');
    // For 0x01020304 the shifts are 24, 16, 8 and 0, and the cast keeps the low byte, giving 01 02
    // 03 04 whatever the host's byte order.
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

inline std::string hex(const uint8_t *p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += tazu_hex_digit(p[i] >> 4, false);
        out += tazu_hex_digit(p[i], false);
    }
    return out;
}

// A message from its prelude fields and body (headers block and payload), CRCs made with zlib unless |broken|
// names one to leave wrong.
inline std::string frame(uint32_t total, uint32_t headersLen, const std::string &body, const char *broken = "") {
    // Both lengths are written as given and not checked against |body|, so a test can build a
    // frame whose lengths lie.
    std::string prelude = be32(total) + be32(headersLen);
    uint32_t preludeCrc = zcrc(prelude) ^ (std::string(broken) == "prelude" ? 1u : 0u);
    std::string message = prelude + be32(preludeCrc) + body;
    // This CRC covers the prelude CRC as written, so breaking "prelude" leaves the message CRC
    // matching. The XOR flips one bit, which guarantees a wrong value.
    uint32_t messageCrc = zcrc(message) ^ (std::string(broken) == "message" ? 1u : 0u);
    return message + be32(messageCrc);
}

// A well-formed message around |headerBlock| and |payload|.
inline std::string frame(const std::string &headerBlock, const std::string &payload) {
    // The 16 is two 4-byte lengths plus two 4-byte CRCs: no headers and a 5-byte payload give a
    // total of 21.
    return frame(
        static_cast<uint32_t>(16 + headerBlock.size() + payload.size()),
        static_cast<uint32_t>(headerBlock.size()),
        headerBlock + payload);
}

// One header on the wire: name length, name, type, then |value| as given (length prefix included for 6 and 7).
inline std::string wireHeader(const std::string &name, uint8_t type, const std::string &value = "") {
    // wireHeader("ab", 0) gives the bytes 02 61 62 00. The name length has a single byte, so names
    // must stay within 255 bytes.
    return std::string(1, static_cast<char>(name.size())) + name + std::string(1, static_cast<char>(type)) + value;
}

// A header list that cleans itself up.
struct Headers {
    tazu_array_list list{};
    Headers() { EXPECT_EQ(tazu_event_stream_headers_list_init(&list, alloc()), 0); }
    ~Headers() { tazu_event_stream_headers_list_cleanup(&list); }
    // A copy would share the list's storage, and both destructors would then clean it up.
    Headers(const Headers &) = delete;
    Headers &operator=(const Headers &) = delete;
    size_t size() const { return tazu_array_list_length(&list); }
    tazu_event_stream_header_value_pair *at(size_t i) {
        tazu_event_stream_header_value_pair *h = nullptr;
        tazu_array_list_get_at_ptr(&list, reinterpret_cast<void **>(&h), i);
        return h;
    }
};

// A message that cleans itself up.
struct Message {
    tazu_event_stream_message m{};
    ~Message() { tazu_event_stream_message_clean_up(&m); }
    std::string bytes() const {
        return std::string(
            reinterpret_cast<const char *>(tazu_event_stream_message_buffer(&m)),
            tazu_event_stream_message_total_length(&m));
    }
};

// "name:type:value" with the value through the getters (decimal for numbers, hex for bytes).
inline std::string describeHeader(tazu_event_stream_header_value_pair *h) {
    tazu_byte_buf name = tazu_event_stream_header_name(h);
    std::string out(reinterpret_cast<const char *>(name.buffer), name.len);
    out += ":" + std::to_string(static_cast<int>(h->header_value_type)) + ":";
    switch (h->header_value_type) {
        case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
        case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
            out += tazu_event_stream_header_value_as_bool(h) ? "true" : "false";
            break;
        case TAZU_EVENT_STREAM_HEADER_BYTE:
            // to_string promotes the byte to an int, so it prints as a number and not as a
            // character.
            out += std::to_string(tazu_event_stream_header_value_as_byte(h));
            break;
        case TAZU_EVENT_STREAM_HEADER_INT16:
            out += std::to_string(tazu_event_stream_header_value_as_int16(h));
            break;
        case TAZU_EVENT_STREAM_HEADER_INT32:
            out += std::to_string(tazu_event_stream_header_value_as_int32(h));
            break;
        case TAZU_EVENT_STREAM_HEADER_INT64:
            out += std::to_string(tazu_event_stream_header_value_as_int64(h));
            break;
        case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            out += std::to_string(tazu_event_stream_header_value_as_timestamp(h));
            break;
        case TAZU_EVENT_STREAM_HEADER_UUID: {
            tazu_byte_buf v = tazu_event_stream_header_value_as_uuid(h);
            out += hex(v.buffer, v.len);
            break;
        }
        // The remaining types, strings among them, are shown as hex, which keeps unprintable bytes
        // readable in a failed comparison.
        default: {
            tazu_byte_buf v = tazu_event_stream_header_value_as_bytebuf(h);
            out += hex(v.buffer, v.len);
            break;
        }
    }
    return out;
}

// One line per message: its headers joined by ';', then '|' payload length ':' the payload's CRC-32 (zlib).
inline std::string describeMessage(const tazu_event_stream_message &m) {
    Headers headers;
    EXPECT_EQ(tazu_event_stream_message_headers(&m, &headers.list), 0);
    std::string line;
    for (size_t i = 0; i < headers.size(); ++i) {
        if (i > 0)
            line += ";";
        line += describeHeader(headers.at(i));
    }
    std::string payload(
        reinterpret_cast<const char *>(tazu_event_stream_message_payload(&m)),
        tazu_event_stream_message_payload_len(&m));
    char tail[32];
    // The longest tail is 1 + 20 + 1 + 8 characters and the terminator, 31 in all, so it fits.
    // With no headers and no payload the line is "|0:00000000".
    std::snprintf(tail, sizeof tail, "|%zu:%08x", payload.size(), zcrc(payload));
    return line + tail;
}

// A folder of the test's own, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-es-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable string. On failure |path| stays
        // empty and the destructor removes nothing.
        if (::mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~TempDir() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string file(const char *name) const { return (path / name).string(); }
};

// Runs Debian's Python on |script| with |args|; returns the exit status and collects standard output and error.
inline int runPython(const TempDir &dir, const std::string &script, const std::string &args, std::string *output) {
    std::string scriptPath = dir.file("script.py");
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(scriptPath) << script;
    std::string command = std::string(QUORVEL_PYTHON) + " " + scriptPath + " " + args + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buf[4096];
    size_t n = 0;
    // Reading to the end before pclose keeps the child from blocking on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        output->append(buf, n);
    int status = ::pclose(pipe);
    // A script ended by a signal has no exit status and gives -1, the same as a pipe that could
    // not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace eventstreamtest
