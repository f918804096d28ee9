// HPACK against the published examples of RFC 7541 Appendix C, and its edge cases: integers, indexes, the dynamic
// table's sizes and evictions, and Huffman strings that must be refused.
#include "hpack_support.h"

#include <climits>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace httptest::hpack {

using httptest::CapturingLogger;
using httptest::cursor;
using httptest::errorName;
using httptest::Field;
using httptest::Fields;
using httptest::hex;
using httptest::HpackDecoderDriver;
using httptest::HpackEncoderDriver;
using httptest::unhex;

// On the wire the three differ in the first byte of a field: kUseCache gives an indexed field (82)
// or a literal that enters the table (40), kNoCache a literal that stays out of the table (00 to
// 0f), and kNoForwardCache a literal that must never be indexed further on (10 to 1f).
constexpr auto kUseCache = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE;
constexpr auto kNoCache = TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE;
constexpr auto kNoForwardCache = TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;

class Hpack : public httptest::HttpLibrary {};

// Each value is encoded in one call, then its bytes go to the decoder one at a time. The decoder
// must therefore keep a half-read integer between calls, since input can be cut at any byte.
TEST_F(Hpack, IntegersEncodeAndDecodeByteByByte) {
    struct Case {
        uint64_t value;
        // The number of low bits of the first byte that belong to the integer. A value below
        // 2^prefix - 1 fits there whole; a larger one fills them with ones and goes on in groups
        // of seven bits, lowest group first.
        uint8_t prefix;
        // The bits above the prefix, such as 0x20 in 3e. The decoder is told the prefix alone and
        // has to mask these off itself.
        uint8_t startingBits;
        const char *bytes;
    };
    // For 1337 with a 5-bit prefix, 31 fills the prefix and 1306 remains. 1306 mod 128 is 26, sent
    // as 9a with the continuation bit, and 1306 / 128 is 10, sent as 0a. In the last case the
    // remainder is 2^63 - 1, which is nine full groups of seven ones.
    const Case cases[] = {
        {10, 5, 0x00, "0a"},       // RFC 7541 C.1.1
        {1337, 5, 0x00, "1f9a0a"}, // C.1.2
        {42, 8, 0x00, "2a"},       // C.1.3
        {30, 5, 0x20, "3e"},
        {31, 5, 0x20, "3f00"}, // the prefix's own maximum needs a continuation byte
        {127, 7, 0x80, "ff00"},
        {4096, 5, 0x20, "3fe11f"},
        {(uint64_t(1) << 63) + 126, 7, 0x00, "7fffffffffffffffff7f"}, // nine continuation bytes: the most there are
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        tazu_byte_buf out;
        // Room for one byte, so every longer encoding also checks that the encoder grows the
        // buffer.
        tazu_byte_buf_init(&out, tazu_default_allocator(), 1);
        ASSERT_EQ(tazu_hpack_encode_integer(c.value, c.startingBits, c.prefix, &out), 0);
        EXPECT_EQ(hex(httptest::str(out)), c.bytes);
        tazu_byte_buf_clean_up(&out);

        HpackDecoderDriver decoder;
        std::string bytes = unhex(c.bytes);
        uint64_t value = 0;
        bool complete = false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            tazu_byte_cursor one = tazu_byte_cursor_from_array(&bytes[i], 1);
            ASSERT_EQ(tazu_hpack_decode_integer(decoder.get(), &one, c.prefix, &value, &complete), 0);
            EXPECT_EQ(one.len, 0u);
            // Reporting completion early would cut the value short, and reporting it late would
            // swallow the first byte of whatever follows the integer.
            EXPECT_EQ(complete, i + 1 == bytes.size()) << "after byte " << i;
        }
        EXPECT_EQ(value, c.value);
    }
}

// Nine bytes of ff carry 63 bits and each announces another byte, so the tenth would add bits from
// position 63 upward. It is refused even though its own value is just 1.
TEST_F(Hpack, IntegerWithTenContinuationBytesOverflows) {
    HpackDecoderDriver decoder;
    std::string bytes = unhex("1f ffffffffffffffffff 01");
    tazu_byte_cursor input = cursor(bytes);
    uint64_t value = 0;
    bool complete = false;
    EXPECT_EQ(tazu_hpack_decode_integer(decoder.get(), &input, 5, &value, &complete), -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_OVERFLOW_DETECTED");
    EXPECT_FALSE(complete);
}

// One header block of a running sequence, with the fields it must decode to and the dynamic table
// it must leave behind. The table depends on the blocks before it, so a block has no meaning on
// its own.
struct Block {
    const char *name;
    const char *bytes;
    Fields want;
    Fields table; // newest first
    // The octets in use after the block, counting name + value + 32 for each entry. After C.3.1
    // that is 10 + 15 + 32 = 57, and C.3.2 adds 13 + 8 + 32 = 53 to make 110.
    size_t tableSize;
};

// The Block vectors further down copy these Fields when they are built. Objects in one source file
// are initialised from top to bottom, so the fields and tables must stay above the vectors that
// use them.
const Fields kRequest1 = {{":method", "GET"}, {":scheme", "http"}, {":path", "/"}, {":authority", "www.example.com"}};
const Fields kRequest2 = {
    {":method", "GET"},
    {":scheme", "http"},
    {":path", "/"},
    {":authority", "www.example.com"},
    {"cache-control", "no-cache"},
};
const Fields kRequest3 = {
    {":method", "GET"},
    {":scheme", "https"},
    {":path", "/index.html"},
    {":authority", "www.example.com"},
    {"custom-key", "custom-value"},
};
// The method, scheme and path of the first request match static entries in full and are sent as
// indexes, which add nothing to the table. The authority matches by name alone, so it is the one
// field that enters.
const Fields kRequestTable1 = {{":authority", "www.example.com"}};
const Fields kRequestTable2 = {{"cache-control", "no-cache"}, {":authority", "www.example.com"}};
const Fields kRequestTable3 = {
    {"custom-key", "custom-value"}, {"cache-control", "no-cache"}, {":authority", "www.example.com"}};

// In C.3.2 the byte be is index 62, the authority that C.3.1 inserted. By C.3.3 cache-control has
// pushed it to 63, so the same field is sent as bf.
const std::vector<Block> kRequestsRaw = {
    {"C.3.1", "828684410f7777772e6578616d706c652e636f6d", kRequest1, kRequestTable1, 57},
    {"C.3.2", "828684be58086e6f2d6361636865", kRequest2, kRequestTable2, 110},
    {"C.3.3", "828785bf400a637573746f6d2d6b65790c637573746f6d2d76616c7565", kRequest3, kRequestTable3, 164},
};
// Fields, tables and sizes are the same as without Huffman, because an entry is stored and counted
// by its decoded octets.
const std::vector<Block> kRequestsHuffman = {
    {"C.4.1", "828684418cf1e3c2e5f23a6ba0ab90f4ff", kRequest1, kRequestTable1, 57},
    {"C.4.2", "828684be5886a8eb10649cbf", kRequest2, kRequestTable2, 110},
    {"C.4.3", "828785bf408825a849e95ba97d7f8925a849e95bb8e8b4bf", kRequest3, kRequestTable3, 164},
};

const char *kDate1 = "Mon, 21 Oct 2013 20:13:21 GMT";
// One second later than kDate1, so the third response finds the name "date" in the table but not
// the value and has to insert a new entry.
const char *kDate2 = "Mon, 21 Oct 2013 20:13:22 GMT";
const char *kLocation = "https://www.example.com";
const char *kCookie = "foo=ASDJKHQKBZXOQWEOPIUAXQWEOIU; max-age=3600; version=1";

const Fields kResponse1 = {{":status", "302"}, {"cache-control", "private"}, {"date", kDate1}, {"location", kLocation}};
const Fields kResponse2 = {{":status", "307"}, {"cache-control", "private"}, {"date", kDate1}, {"location", kLocation}};
const Fields kResponse3 = {
    {":status", "200"},
    {"cache-control", "private"},
    {"date", kDate2},
    {"location", kLocation},
    {"content-encoding", "gzip"},
    {"set-cookie", kCookie},
};
// The sizes are 63 + 65 + 52 + 42 = 222, which leaves 34 of the 256 octets free. That is less than
// any further field here needs, so each later insertion evicts.
const Fields kResponseTable1 = {
    {"location", kLocation}, {"date", kDate1}, {"cache-control", "private"}, {":status", "302"}};
// The new status entry takes 42 octets and would bring the table to 264, so the oldest entry,
// status 302, goes and the size is 222 again.
const Fields kResponseTable2 = {
    {":status", "307"}, {"location", kLocation}, {"date", kDate1}, {"cache-control", "private"}};
// Three insertions evict four entries. The new date (65) pushes out cache-control (52) and leaves
// 235; content-encoding (52) pushes out the old date (65) and leaves 222; set-cookie (98) makes
// 320, and dropping location (63) still leaves 257, one too many, so status 307 (42) goes too. The
// result is 215.
const Fields kResponseTable3 = {{"set-cookie", kCookie}, {"content-encoding", "gzip"}, {"date", kDate2}};

const std::vector<Block> kResponsesRaw = {
    {"C.5.1",
     "4803333032580770726976617465611d4d6f6e2c203231204f637420323031332032303a31333a323120474d546e1768747470733a2f2f"
     "7777772e6578616d706c652e636f6d",
     kResponse1,
     kResponseTable1,
     222},
    {"C.5.2", "4803333037c1c0bf", kResponse2, kResponseTable2, 222},
    {"C.5.3",
     "88c1611d4d6f6e2c203231204f637420323031332032303a31333a323220474d54c05a04677a69707738666f6f3d4153444a4b48514b42"
     "5a584f5157454f50495541585157454f49553b206d61782d6167653d333630303b2076657273696f6e3d31",
     kResponse3,
     kResponseTable3,
     215},
};
const std::vector<Block> kResponsesHuffman = {
    {"C.6.1",
     "488264025885aec3771a4b6196d07abe941054d444a8200595040b8166e082a62d1bff6e919d29ad171863c78f0b97c8e9ae82ae43d3",
     kResponse1,
     kResponseTable1,
     222},
    {"C.6.2", "4883640effc1c0bf", kResponse2, kResponseTable2, 222},
    {"C.6.3",
     "88c16196d07abe941054d444a8200595040b8166e084a62d1bffc05a839bd9ab77ad94e7821dd7f2e6c7b335dfdfcd5b3960d5af27087f"
     "3672c1ab270fb5291f9587316065c003ed4ee5b1063d5007",
     kResponse3,
     kResponseTable3,
     215},
};

// Blocks that share one dynamic table and must run in order. The pointer refers to one of the
// vectors above and does not own it.
struct Sequence {
    const char *name;
    const std::vector<Block> *blocks;
    // The limit on the table, unlike Block::tableSize, which is the space in use.
    size_t tableSize;
    tazu_hpack_huffman_mode mode; // the encoder's mode that gives exactly these bytes
};

// The limit of 256 makes the responses evict entries, while at 4096 the requests never do.
const Sequence kSequences[] = {
    {"requests without Huffman", &kRequestsRaw, 4096, TAZU_HPACK_HUFFMAN_NEVER},
    {"requests with Huffman", &kRequestsHuffman, 4096, TAZU_HPACK_HUFFMAN_ALWAYS},
    {"responses without Huffman", &kResponsesRaw, 256, TAZU_HPACK_HUFFMAN_NEVER},
    // Huffman for "307" too, which is no shorter: the smallest-form mode sends it raw.
    {"responses with Huffman", &kResponsesHuffman, 256, TAZU_HPACK_HUFFMAN_ALWAYS},
};

// Two decoders go through the same blocks, one given each block whole and the other a byte at a
// time. Each keeps its table for the whole sequence; a fresh decoder would already fail at the
// index 62 in C.3.2.
TEST_F(Hpack, DecodesTheRfcExamplesWholeAndByteByByte) {
    for (const auto &seq : kSequences) {
        SCOPED_TRACE(seq.name);
        HpackDecoderDriver whole;
        HpackDecoderDriver bytewise;
        // Both ends were configured with this size, so no size update opens the first block.
        ASSERT_EQ(tazu_hpack_resize_dynamic_table(&whole.get()->context, seq.tableSize), 0);
        ASSERT_EQ(tazu_hpack_resize_dynamic_table(&bytewise.get()->context, seq.tableSize), 0);
        for (const auto &block : *seq.blocks) {
            SCOPED_TRACE(block.name);
            Fields got;
            // A failed decode ends the test here, because later blocks refer to entries that this
            // one should have inserted and would only add misleading failures.
            ASSERT_TRUE(whole.decode(unhex(block.bytes), &got)) << errorName(whole.error());
            EXPECT_EQ(got, block.want);
            EXPECT_EQ(whole.table(), block.table);
            EXPECT_EQ(whole.tableSize(), block.tableSize);

            Fields gotBytewise;
            ASSERT_TRUE(bytewise.decodeBytewise(unhex(block.bytes), &gotBytewise)) << errorName(bytewise.error());
            EXPECT_EQ(gotBytewise, block.want);
            EXPECT_EQ(bytewise.table(), block.table);
        }
    }
}

// HPACK leaves an encoder free to choose among representations, so matching the published bytes
// pins this one's choices: a full match is sent as an index, and another cacheable field as a
// literal that enters the table, naming an existing entry if it can.
TEST_F(Hpack, EncodesTheRfcExamplesExactly) {
    for (const auto &seq : kSequences) {
        SCOPED_TRACE(seq.name);
        HpackEncoderDriver encoder;
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), seq.mode);
        // The context is resized directly. Going through tazu_hpack_encoder_update_max_table_size
        // would put a size update in front of the first block, and the bytes would no longer
        // match.
        ASSERT_EQ(tazu_hpack_resize_dynamic_table(&encoder.get()->context, seq.tableSize), 0);
        for (const auto &block : *seq.blocks) {
            SCOPED_TRACE(block.name);
            EXPECT_EQ(hex(encoder.encode(block.want)), block.bytes);
            EXPECT_EQ(encoder.table(), block.table);
        }
    }
}

// Each field is decoded and then encoded again, and must give the same bytes. This holds only if
// the decoder reports how the field was represented, which matters most for the never-indexed
// form, as that mark has to survive being passed on.
TEST_F(Hpack, DecodesTheLiteralRepresentations) {
    // RFC 7541 C.2: each block on a fresh decoder.
    struct Case {
        const char *name;
        const char *bytes;
        Field want;
        Fields table;
    };
    // The high bits of the first byte choose the form. 40 is 01 with name index 0, so a new name
    // follows; 04 is 0000 with name index 4, :path; 10 is 0001 with a new name; 82 is 1 with index
    // 2, a whole field.
    const Case cases[] = {
        {"C.2.1 with indexing",
         "400a637573746f6d2d6b65790d637573746f6d2d686561646572",
         {"custom-key", "custom-header", kUseCache},
         {{"custom-key", "custom-header"}}},
        {"C.2.2 without indexing", "040c2f73616d706c652f70617468", {":path", "/sample/path", kNoCache}, {}},
        {"C.2.3 never indexed", "100870617373776f726406736563726574", {"password", "secret", kNoForwardCache}, {}},
        {"C.2.4 indexed", "82", {":method", "GET", kUseCache}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HpackDecoderDriver decoder;
        Fields got;
        ASSERT_TRUE(decoder.decodeBytewise(unhex(c.bytes), &got)) << errorName(decoder.error());
        EXPECT_EQ(got, Fields{c.want});
        EXPECT_EQ(decoder.table(), c.table);

        HpackEncoderDriver encoder;
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), TAZU_HPACK_HUFFMAN_NEVER);
        EXPECT_EQ(hex(encoder.encode({c.want})), c.bytes);
    }
}

// Checks for each kind of field both the bytes and whether an entry was made. The two must agree,
// because the peer's decoder builds its table from the bytes alone and every later index would be
// off if the tables differed.
TEST_F(Hpack, EncoderIndexesOnlyWhatItMay) {
    struct Case {
        const char *name;
        Field field;
        const char *bytes;
        Fields table;
    };
    // accept-encoding is static entry 16, hence 90 (80 + 16) for the whole field and 50 (40 + 16)
    // for its name. The uncached forms have a 4-bit prefix, so 16 becomes 0f 01 and authorization,
    // entry 23, becomes 1f 08.
    const Case cases[] = {
        {"a static name and value is the indexed field", {"accept-encoding", "gzip, deflate"}, "90", {}},
        {"another value names the static entry and enters the table",
         {"accept-encoding", "br"},
         "50026272",
         {{"accept-encoding", "br"}}},
        {"an empty value is never a full match", {":authority", ""}, "4100", {{":authority", ""}}},
        {"not cached: a literal without indexing, even for a static match",
         {"accept-encoding", "gzip, deflate", kNoCache},
         "0f010d677a69702c206465666c617465",
         {}},
        {"never indexed", {"authorization", "x", kNoForwardCache}, "1f080178", {}},
        {"a new name", {"x-a", "b"}, "4003782d610162", {{"x-a", "b"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new encoder for each case, so the table shows what this one field did.
        HpackEncoderDriver encoder;
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), TAZU_HPACK_HUFFMAN_NEVER);
        EXPECT_EQ(hex(encoder.encode({c.field})), c.bytes);
        EXPECT_EQ(encoder.table(), c.table);
    }

    // The entry made by the second case is found by the next block as index 62.
    HpackEncoderDriver encoder;
    tazu_hpack_encoder_set_huffman_mode(encoder.get(), TAZU_HPACK_HUFFMAN_NEVER);
    encoder.encode({{"accept-encoding", "br"}});
    EXPECT_EQ(hex(encoder.encode({{"accept-encoding", "br"}})), "be");
}

// An invalid setting comes to light when a block is encoded, not when it is stored. The caller
// then gets -1 together with an output that may already hold some fields.
TEST_F(Hpack, EncoderRefusesAnUnknownCompressionAndKeepsWhatWentBefore) {
    HpackEncoderDriver encoder;
    tazu_hpack_encoder_set_huffman_mode(encoder.get(), TAZU_HPACK_HUFFMAN_NEVER);
    tazu_http_headers *headers = tazu_http_headers_new(tazu_default_allocator());
    tazu_http_header good{cursor(":method"), cursor("GET"), kUseCache};
    tazu_http_header bad{cursor("x"), cursor("y"), static_cast<tazu_http_header_compression>(7)};
    ASSERT_EQ(tazu_http_headers_add_header(headers, &good), 0);
    // The list accepts the unknown compression value as it is; the refusal comes from the encoder.
    ASSERT_EQ(tazu_http_headers_add_header(headers, &bad), 0);
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, tazu_default_allocator(), 4);
    EXPECT_EQ(tazu_hpack_encode_header_block(encoder.get(), headers, &out), -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_ARGUMENT");
    // The first field, already written, stays in the buffer. The encoder does not roll back, so a
    // caller must not send the output of a failed call.
    EXPECT_EQ(hex(httptest::str(out)), "82");
    tazu_byte_buf_clean_up(&out);
    tazu_http_headers_release(headers);

    tazu_hpack_encoder_set_huffman_mode(encoder.get(), static_cast<tazu_hpack_huffman_mode>(9));
    bool ok = true;
    // A new name and value make the encoder write strings, which is where the mode matters; an
    // indexed field contains none. ok starts as true so that a false must come from the call.
    encoder.encode({{"x-new", "v"}}, &ok);
    EXPECT_FALSE(ok);
}

// A size update in a block may lower the table's limit or raise it as far as our own setting, but
// not past it. The driver reports an update as a field named "@size".
TEST_F(Hpack, DecoderSizeUpdatesAreHeldToTheSetting) {
    HpackDecoderDriver decoder;
    Fields got;
    ASSERT_TRUE(decoder.decode(unhex("400a637573746f6d2d6b65790d637573746f6d2d686561646572"), &got));
    ASSERT_EQ(decoder.table().size(), 1u);

    // 4097 while our setting is 4096.
    EXPECT_FALSE(decoder.decode(unhex("3fe21f"), &got));
    EXPECT_EQ(errorName(decoder.error()), "TAZU_ERROR_INVALID_ARGUMENT");

    // A fresh decoder, since the first has failed in the middle of a block.
    HpackDecoderDriver second;
    ASSERT_TRUE(second.decode(unhex("400a637573746f6d2d6b65790d637573746f6d2d686561646572"), &got));
    got.clear();
    // 20 is the size-update pattern 001 with value 0. Lowering the limit to nothing evicts the
    // entry inserted just before.
    ASSERT_TRUE(second.decode(unhex("20"), &got));
    EXPECT_EQ(got, (Fields{{"@size", "0"}}));
    EXPECT_TRUE(second.table().empty());
    EXPECT_EQ(tazu_hpack_get_dynamic_table_max_size(&second.get()->context), 0u);

    // A larger setting admits a larger update.
    tazu_hpack_decoder_update_max_table_size(second.get(), 65536);
    got.clear();
    // 31 + 97 + 127 * 128 + 3 * 16384 = 65536, exactly the new setting. The zero sent earlier does
    // not bind later updates.
    ASSERT_TRUE(second.decode(unhex("3fe1ff03"), &got));
    EXPECT_EQ(got, (Fields{{"@size", "65536"}}));
}

// When the limit changes more than once between blocks, the peer must hear of the lowest value
// too: it evicts down to 100 as the encoder did. Sending just 4096 would leave it with entries
// that the encoder has dropped.
TEST_F(Hpack, EncoderSendsTheSmallestThenTheLatestSize) {
    HpackEncoderDriver encoder;
    tazu_hpack_encoder_update_max_table_size(encoder.get(), 100);
    tazu_hpack_encoder_update_max_table_size(encoder.get(), 4096);
    // 100 = 31 + 69, 4096 = 31 + 4065; then the indexed :method GET.
    EXPECT_EQ(hex(encoder.encode({{":method", "GET"}})), "3f453fe11f82");
    EXPECT_EQ(hex(encoder.encode({{":method", "GET"}})), "82") << "an update is sent once";

    // The update to 0 is the byte 20. The field is still sent as a literal with indexing, though
    // at this limit its entry cannot be kept: both ends apply the same rule and both stay empty.
    tazu_hpack_encoder_update_max_table_size(encoder.get(), 0);
    EXPECT_EQ(
        hex(encoder.encode({{"x", "y"}})),
        "2040017801"
        "79");
    EXPECT_TRUE(encoder.table().empty());
}

TEST_F(Hpack, EncoderKeepsNoTableBeyondWhatItSupports) {
    // A peer may allow any 32-bit size; the encoder announces the largest it keeps instead of failing its blocks.
    HpackEncoderDriver encoder;
    tazu_hpack_encoder_update_max_table_size(encoder.get(), UINT32_MAX);
    bool ok = false;
    // The block opens with the size the encoder settled on, so the peer's table is limited to the
    // same figure and not to the larger one it had offered.
    std::string block = encoder.encode({{":method", "GET"}}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tazu_hpack_get_dynamic_table_max_size(&encoder.get()->context), size_t(TAZU_HPACK_MAX_TABLE_SIZE));

    HpackDecoderDriver decoder;
    // The setting is just an upper bound for updates, so the decoder takes the maximum here
    // without having to keep a table of that size.
    tazu_hpack_decoder_update_max_table_size(decoder.get(), UINT32_MAX);
    Fields got;
    ASSERT_TRUE(decoder.decode(block, &got)) << errorName(decoder.error());
    EXPECT_EQ(got, (Fields{{"@size", std::to_string(TAZU_HPACK_MAX_TABLE_SIZE)}, {":method", "GET"}}));
}

// The limit itself, 16 * 1024 * 1024 = 16777216, is accepted and one more is refused. The refused
// call leaves the context usable, as the next resize shows.
TEST_F(Hpack, ResizeStopsAtSixteenMebibytes) {
    HpackEncoderDriver encoder;
    tazu_hpack_context *context = &encoder.get()->context;
    EXPECT_EQ(tazu_hpack_resize_dynamic_table(context, 16777217), -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_OVERFLOW_DETECTED");
    EXPECT_EQ(tazu_hpack_resize_dynamic_table(context, 16777216), 0);
    EXPECT_EQ(tazu_hpack_get_dynamic_table_max_size(context), 16777216u);
}

// Runs the table without an encoder or decoder around it. The context is set up after the library
// and cleaned up before it, so the library is there for the context's whole life.
class HpackContext : public httptest::HttpLibrary {
protected:
    void SetUp() override {
        HttpLibrary::SetUp();
        tazu_hpack_context_init(&context, tazu_default_allocator(), TAZU_LS_HTTP_ENCODER, this);
    }
    void TearDown() override {
        tazu_hpack_context_clean_up(&context);
        HttpLibrary::TearDown();
    }
    // The cursors point into the caller's strings, which need to live just for the call. An ASSERT
    // in a helper leaves the helper and not the test, so after a failed insertion the test goes on
    // and fails further down.
    void insert(const char *name, const char *value) {
        tazu_http_header h{cursor(name), cursor(value), kUseCache};
        ASSERT_EQ(tazu_hpack_insert_header(&context, &h), 0);
    }
    // Returns the index of the match, or 0 if not even the name is known. foundValue tells a full
    // match from a match by name alone, so the index must not be used for a whole field without
    // looking at it.
    size_t find(const char *name, const char *value, bool *foundValue) {
        tazu_http_header h{cursor(name), cursor(value), kUseCache};
        return tazu_hpack_find_index(&context, &h, true, foundValue);
    }
    tazu_hpack_context context{};
};

// :method stands at 2 with GET and at 3 with POST; PUT matches neither value, so the lower index
// is given for the name. foundValue starts as true, so the false shows that a lookup writes it
// either way. Valid indexes run from 1 to 61 while the dynamic table is empty.
TEST_F(HpackContext, NameLookupsGiveTheLowestStaticIndex) {
    bool foundValue = true;
    EXPECT_EQ(find(":method", "PUT", &foundValue), 2u);
    EXPECT_FALSE(foundValue);
    EXPECT_EQ(find(":status", "500", &foundValue), 14u);
    EXPECT_TRUE(foundValue);
    EXPECT_EQ(find("x-unknown", "v", &foundValue), 0u);
    EXPECT_EQ(tazu_hpack_get_header(&context, 0), nullptr);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_INDEX");
    EXPECT_EQ(tazu_hpack_get_header(&context, 62), nullptr);
    ASSERT_NE(tazu_hpack_get_header(&context, 61), nullptr);
    EXPECT_EQ(httptest::str(tazu_hpack_get_header(&context, 61)->name), "www-authenticate");
}

// The new entry needs 3 + 5000 + 32 = 5035 octets and the table allows 4096. This counts as
// success, not as an error: the older entry is evicted, the new one is not stored, and the table
// ends up empty.
TEST_F(HpackContext, AnEntryLargerThanTheTableEmptiesIt) {
    insert("a", "1");
    std::string big(5000, 'v');
    tazu_http_header h{cursor("big"), cursor(big), kUseCache};
    EXPECT_EQ(tazu_hpack_insert_header(&context, &h), 0);
    EXPECT_EQ(tazu_hpack_get_dynamic_table_num_elements(&context), 0u);
    EXPECT_EQ(context.dynamic_table.size, 0u);
}

// The same field is inserted twice and the older copy evicted. A lookup that forgot the field
// along with that copy would miss the newer one, which is still in the table at index 63.
TEST_F(HpackContext, EvictionFromTheOldestEndKeepsTheNewerDuplicateFindable) {
    ASSERT_EQ(tazu_hpack_resize_dynamic_table(&context, 3 * 34), 0); // three entries of 34 bytes
    insert("a", "1");
    insert("b", "2");
    insert("a", "1");
    insert("c", "3"); // evicts the older "a: 1"
    EXPECT_EQ(httptest::dynamicTable(context), (Fields{{"c", "3"}, {"a", "1"}, {"b", "2"}}));
    bool foundValue = false;
    EXPECT_EQ(find("a", "1", &foundValue), 63u);
    EXPECT_TRUE(foundValue);
    // The value 9 was never inserted, so b is found by its name alone.
    EXPECT_EQ(find("b", "9", &foundValue), 64u);
    EXPECT_FALSE(foundValue);
}

TEST_F(HpackContext, ARingShrunkToOneEntryGrowsAgain) {
    insert("a", "1");
    insert("b", "2");
    // Down to one entry: the ring is rebuilt with exactly one slot.
    ASSERT_EQ(tazu_hpack_resize_dynamic_table(&context, 34), 0);
    ASSERT_EQ(tazu_hpack_resize_dynamic_table(&context, 4096), 0);
    // Raising the limit does not enlarge the ring; the insertions below have to do that, starting
    // from a single slot.
    EXPECT_EQ(context.dynamic_table.buffer_capacity, 1u);
    for (int i = 0; i < 40; ++i) {
        // The temporary string is gone when this statement ends, so the comparison below also
        // shows that the table keeps its own copy. The 40 entries take 34 or 35 octets each and
        // stay well under 4096, so none is evicted.
        insert("k", std::to_string(i).c_str());
    }
    Fields table = httptest::dynamicTable(context);
    ASSERT_EQ(table.size(), 41u);
    EXPECT_EQ(table.front(), (Field{"k", "39"}));
    EXPECT_EQ(table.back(), (Field{"b", "2"}));
    bool foundValue = false;
    // The oldest of 41 entries lies 40 places behind the newest, which is index 62. The lookup
    // must still be right after the ring has been rebuilt.
    EXPECT_EQ(find("b", "2", &foundValue), 62u + 40u);
    EXPECT_TRUE(foundValue);
}

TEST_F(HpackContext, EntriesSurviveEveryInsertionEvictionAndResizeAsTheModelSays) {
    // The entries' octets share one ring of bytes that wraps, grows and shrinks: whatever the sizes, the table holds
    // what RFC 7541 section 4 says, also for fields made of an entry's own bytes (evicted by their own insertion).
    std::mt19937 rng(4096);
    // The expected table, newest entry first, so that position n in the model is index 62 + n in
    // the context.
    std::deque<Field> model;
    size_t maxSize = 4096;
    auto size = [](const Field &f) { return f.name.size() + f.value.size() + 32; };
    // Evicts from the oldest end until the model fits. An empty model has a total of 0, which no
    // limit is below, so the loop ends before it could take from an empty deque.
    auto fit = [&] {
        size_t total = 0;
        for (const auto &f : model) {
            total += size(f);
        }
        while (total > maxSize) {
            total -= size(model.back());
            model.pop_back();
        }
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // One step in twenty resizes, three reinsert an existing entry and the rest insert a new
        // field. While the model is empty there is nothing to reinsert, so those steps insert a
        // new field too.
        unsigned op = rng() % 20;
        if (op == 0) {
            // A third of the limits lie below 200, where few entries fit, and below 32 none can,
            // as even an empty field counts 32 octets.
            maxSize = rng() % 3 == 0 ? rng() % 200 : rng() % 3000;
            ASSERT_EQ(tazu_hpack_resize_dynamic_table(&context, maxSize), 0);
            fit();
        } else if (op < 4 && !model.empty()) {
            // A field of an entry's own bytes, as a decoder could hand over.
            size_t age = rng() % model.size();
            const tazu_http_header *entry = tazu_hpack_get_header(&context, 62 + age);
            ASSERT_NE(entry, nullptr);
            tazu_http_header h{entry->name, entry->value, kUseCache};
            // The copy has to be made before the insertion. h points into the table's own bytes,
            // which the insertion may evict, move or overwrite.
            Field f{httptest::str(entry->name), httptest::str(entry->value)};
            ASSERT_EQ(tazu_hpack_insert_header(&context, &h), 0);
            model.push_front(f);
            if (size(f) > maxSize) {
                model.clear();
            }
            fit();
        } else {
            // A third of the names are sure to be empty, and values have up to 299 bytes. Braced
            // initialisers are evaluated from left to right, so a given seed draws the same
            // lengths with every compiler.
            Field f{std::string(rng() % 3 == 0 ? 0 : rng() % 40, 'n'), std::string(rng() % 300, 'v')};
            for (auto &c : f.name) {
                c = static_cast<char>('a' + rng() % 26);
            }
            for (auto &c : f.value) {
                c = static_cast<char>(' ' + rng() % 90);
            }
            tazu_http_header h{cursor(f.name), cursor(f.value), kUseCache};
            ASSERT_EQ(tazu_hpack_insert_header(&context, &h), 0);
            model.push_front(f);
            if (size(f) > maxSize) {
                model.clear();
            }
            fit();
        }
        ASSERT_EQ(httptest::dynamicTable(context), Fields(model.begin(), model.end()));
        // An empty value is left out because it never counts as a full match, so foundValue would
        // be false. Any other newest entry must be found at 62, even if an older duplicate is
        // still in the table.
        if (!model.empty() && !model.front().value.empty()) {
            bool foundValue = false;
            tazu_http_header h{cursor(model.front().name), cursor(model.front().value), kUseCache};
            EXPECT_EQ(tazu_hpack_find_index(&context, &h, true, &foundValue), 62u);
            EXPECT_TRUE(foundValue);
        }
    }
}

// One string with every byte value covers the whole code table, including the long codes of rare
// bytes. Both buffers start with one byte and must grow on the way.
TEST_F(Hpack, EveryByteRoundTripsThroughTheHuffmanCode) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    HpackEncoderDriver encoder;
    tazu_hpack_encoder_set_huffman_mode(encoder.get(), TAZU_HPACK_HUFFMAN_ALWAYS);
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, tazu_default_allocator(), 1);
    ASSERT_EQ(tazu_hpack_encode_string(encoder.get(), cursor(all), &out), 0);
    EXPECT_EQ(static_cast<unsigned char>(out.buffer[0]) & 0x80, 0x80) << "Huffman flag";

    HpackDecoderDriver decoder;
    // input is a view of this string and not a copy, so the string has to live until decoding is
    // over.
    std::string encoded = httptest::str(out);
    tazu_byte_buf decoded;
    tazu_byte_buf_init(&decoded, tazu_default_allocator(), 1);
    tazu_byte_cursor input = cursor(encoded);
    bool complete = false;
    ASSERT_EQ(tazu_hpack_decode_string(decoder.get(), &input, &decoded, &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(httptest::str(decoded), all);
    tazu_byte_buf_clean_up(&decoded);
    tazu_byte_buf_clean_up(&out);
}

// The smallest form of a string, whether the output has room to spare (the one pass), exactly the room of the result
// or less: the shorter of the raw and the Huffman literal, with its own length prefix also where the raw form's
// prefix is a byte longer (raw 127 and up, Huffman below); an output that may not grow refuses every string but the
// empty one, as it always has.
TEST_F(Hpack, SmallestStringIsTheShorterFormWhateverTheOutputsRoom) {
    std::mt19937 rng(102);
    // "e" has a 5-bit code, so 127 of them take 635 bits, or 80 bytes, and one length byte. The
    // raw form has 127 bytes and needs two length bytes, 7f 00. The three lengths lie around this
    // step.
    std::vector<std::string> strings = {"", "a", std::string(126, 'e'), std::string(127, 'e'), std::string(128, 'e')};
    for (size_t len : {20u, 126u, 127u, 128u, 140u, 160u, 181u, 200u, 254u, 255u, 300u}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::string v(len, ' ');
            for (auto &c : v) {
                // Letters mostly have short codes and favour Huffman, arbitrary bytes mostly have
                // long ones and favour the raw form, and printable text lies between the two.
                c = static_cast<char>(kind == 0 ? 'a' + rng() % 26 : kind == 1 ? rng() % 256 : 32 + rng() % 95);
            }
            strings.push_back(v);
        }
    }
    // A new encoder for each call, so nothing carries over between modes. The result is the return
    // code; the bytes go to out, which the caller cleans up.
    auto encodeWith = [](tazu_hpack_huffman_mode mode, const std::string &v, tazu_byte_buf *out) {
        HpackEncoderDriver encoder;
        tazu_hpack_encoder_set_huffman_mode(encoder.get(), mode);
        return tazu_hpack_encode_string(encoder.get(), cursor(v), out);
    };
    for (size_t i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "string " << i << " of " << strings[i].size() << " bytes");
        tazu_byte_buf raw;
        tazu_byte_buf huffman;
        tazu_byte_buf_init(&raw, tazu_default_allocator(), 1);
        tazu_byte_buf_init(&huffman, tazu_default_allocator(), 1);
        ASSERT_EQ(encodeWith(TAZU_HPACK_HUFFMAN_NEVER, strings[i], &raw), 0);
        ASSERT_EQ(encodeWith(TAZU_HPACK_HUFFMAN_ALWAYS, strings[i], &huffman), 0);
        // Strictly shorter string bytes, the prefix aside.
        size_t prefix = 1;
        // Low bits all set mean that the length goes on in further bytes, the last of which has
        // its high bit clear. For 200 bytes the prefix is ff 49, since 200 - 127 = 73, and the
        // loop stops with prefix at 2.
        if ((huffman.buffer[0] & 0x7F) == 0x7F) {
            while (huffman.buffer[prefix++] & 0x80) {
            }
        }
        const size_t huffmanBytes = huffman.len - prefix;
        // On a tie the raw form wins, which also covers the empty string.
        const std::string want = huffmanBytes < strings[i].size() ? httptest::str(huffman) : httptest::str(raw);
        tazu_byte_buf_clean_up(&raw);
        tazu_byte_buf_clean_up(&huffman);
        // The rooms go from ample, through a few bytes to spare and an exact fit, to one byte,
        // where the buffer must grow for any string that is not empty. The result may not depend
        // on which of these paths is taken.
        for (size_t room : {want.size() + 400, want.size() + 3, want.size() + 1, want.size(), size_t(1)}) {
            SCOPED_TRACE(room);
            tazu_byte_buf out;
            tazu_byte_buf_init(&out, tazu_default_allocator(), room);
            ASSERT_EQ(encodeWith(TAZU_HPACK_HUFFMAN_SMALLEST, strings[i], &out), 0);
            EXPECT_EQ(hex(httptest::str(out)), hex(want));
            tazu_byte_buf_clean_up(&out);
        }
        // An output that may not grow takes no string but the empty one, whatever its room, and keeps nothing.
        std::vector<uint8_t> storage(want.size() + 400);
        tazu_byte_buf fixed = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
        EXPECT_EQ(encodeWith(TAZU_HPACK_HUFFMAN_SMALLEST, strings[i], &fixed), strings[i].empty() ? 0 : -1);
        // The empty string leaves one byte, its length prefix.
        EXPECT_EQ(fixed.len, strings[i].empty() ? 1u : 0u);
    }
}

TEST_F(Hpack, HuffmanStringsMustEndInShortOnePadding) {
    struct Case {
        const char *name;
        const char *bytes; // a whole string literal
        const char *want;  // nullptr: refused with |error|
        const char *error;
    };
    // 1f is 00011 for "a" and then 111 as padding; 1d ends in 101, so its padding has a zero. f8
    // is the whole 8-bit code of "&". The end-of-string code is 30 ones, so four bytes of ff
    // contain it, while a single ff is too short for it and too long for padding.
    const Case cases[] = {
        {"7 one-bits of padding", "811f", "a", nullptr},
        {"no padding", "81f8", "&", nullptr},
        {"empty", "80", "", nullptr},
        {"8 one-bits of padding", "82f8ff", nullptr, "TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL"},
        {"padding alone", "81ff", nullptr, "TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL"},
        {"a zero bit in the padding", "811d", nullptr, "TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL"},
        {"a truncated code", "81fe", nullptr, "TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL"},
        {"the end-of-string code", "84ffffffff", nullptr, "TAZU_ERROR_INVALID_ARGUMENT"},
        {"the end-of-string code after a symbol", "851fffffffff", nullptr, "TAZU_ERROR_INVALID_ARGUMENT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // As the value of a literal without indexing, whole and byte by byte.
        std::string block = unhex("0001") + "n" + unhex(c.bytes);
        for (bool bytewise : {false, true}) {
            // A new logger for each run, so a message from an earlier case cannot satisfy the
            // checks below.
            CapturingLogger logger(TAZU_LL_ERROR);
            HpackDecoderDriver decoder;
            Fields got;
            bool ok = bytewise ? decoder.decodeBytewise(block, &got) : decoder.decode(block, &got);
            if (c.want != nullptr) {
                ASSERT_TRUE(ok) << errorName(decoder.error());
                EXPECT_EQ(got, (Fields{{"n", c.want, kNoCache}}));
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(errorName(decoder.error()), c.error);
            // The name was already read when the value failed, yet no half-finished field may
            // reach the caller.
            EXPECT_TRUE(got.empty());
            // The end-of-string code has an error and a log message of its own; every other
            // refusal here is reported as an unknown symbol.
            if (std::string(c.error) == "TAZU_ERROR_INVALID_ARGUMENT")
                EXPECT_TRUE(logger.contains("Huffman encoded end-of-string symbol is illegal")) << logger.joined();
            else
                EXPECT_TRUE(logger.contains("Error from Huffman decoder")) << logger.joined();
        }
    }
}

// A new decoder for each case keeps the dynamic table empty, so 61 is the last valid index and 62
// the first invalid one, both for a whole field and for the name of a literal.
TEST_F(Hpack, BadIndexesAreRefused) {
    const char *cases[] = {
        "80",     // index 0
        "be",     // 62 while the dynamic table is empty
        "7e0178", // a literal naming index 62
    };
    for (const char *bytes : cases) {
        SCOPED_TRACE(bytes);
        HpackDecoderDriver decoder;
        Fields got;
        EXPECT_FALSE(decoder.decode(unhex(bytes), &got));
        EXPECT_EQ(errorName(decoder.error()), "TAZU_ERROR_INVALID_INDEX");
    }
}

// The limit applies to each field by itself, counted as in the table: name + value + 32. The
// decoder checks it while reading, so that an oversized literal is refused without first being
// stored.
TEST_F(Hpack, FieldLimitStopsALiteralBeforeItIsCollected) {
    HpackDecoderDriver decoder;
    tazu_hpack_decoder_set_max_field_size(decoder.get(), 100);
    Fields got;
    // Name "n", value of 67 bytes: 1 + 67 + 32 = 100 fits.
    ASSERT_TRUE(decoder.decode(unhex("0001") + "n" + unhex("43") + std::string(67, 'v'), &got));
    // A raw value announcing one byte more fails on its length alone.
    EXPECT_FALSE(decoder.decode(unhex("0001") + "n" + unhex("44"), &got));
    EXPECT_EQ(errorName(decoder.error()), "TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE");

    // A Huffman value shows its size as it decodes; an indexed field is held to the limit too.
    HpackDecoderDriver huffman;
    // At 40 a one-letter name leaves room for 7 bytes of value. The sixteen decoded here would
    // make 1 + 16 + 32 = 49.
    tazu_hpack_decoder_set_max_field_size(huffman.get(), 40);
    std::string zeros(10, '\0'); // sixteen '0's of 5 bits each
    EXPECT_FALSE(huffman.decode(unhex("0001") + "n" + unhex("8a") + zeros, &got));
    EXPECT_EQ(errorName(huffman.error()), "TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE");
    HpackDecoderDriver indexed;
    tazu_hpack_decoder_set_max_field_size(indexed.get(), 40);
    EXPECT_FALSE(indexed.decode(unhex("90"), &got)); // accept-encoding: gzip, deflate is 15 + 13 + 32
    EXPECT_EQ(errorName(indexed.error()), "TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE");
}

} // namespace httptest::hpack
