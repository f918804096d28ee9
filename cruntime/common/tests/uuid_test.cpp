/*
 * Checks the random source for buffer limits and varying values, then the UUID functions built
 * around a 16-byte value and its 36-character text. Random UUIDs are examined both as bytes and as
 * text, and parsing is checked by round trip, by letter case and by malformed input. The UUID
 * tests that need text go through one helper, which also verifies the written length.
 */
#include <tazu/common/device_random.h>
#include <tazu/common/error.h>
#include <tazu/common/uuid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(DeviceRandom, AppendRespectsCapacity) {
    uint8_t storage[20] = {};
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof storage);
    // Marks five bytes as used, leaving 15. Asking for 16 must fail and leave len alone, zero
    // succeeds, and 15 fills the buffer exactly.
    buf.len = 5;
    EXPECT_EQ(tazu_device_random_buffer_append(&buf, 16), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    EXPECT_EQ(buf.len, 5u);
    EXPECT_EQ(tazu_device_random_buffer_append(&buf, 0), 0);
    ASSERT_EQ(tazu_device_random_buffer_append(&buf, 15), 0);
    EXPECT_EQ(buf.len, 20u);
}

TEST(DeviceRandom, IntegersVary) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 16; ++i) {
        uint64_t v = 0;
        ASSERT_EQ(tazu_device_random_u64(&v), 0);
        seen.insert(v);
    }
    // Allows one repeat among the 16 draws; for 64-bit values even that is extremely unlikely.
    EXPECT_GT(seen.size(), 14u);
    uint32_t a = 0;
    uint16_t b = 0;
    uint8_t c = 0;
    EXPECT_EQ(tazu_device_random_u32(&a), 0);
    EXPECT_EQ(tazu_device_random_u16(&b), 0);
    EXPECT_EQ(tazu_device_random_u8(&c), 0);
}

// The length of 36 is 32 hex digits plus 4 hyphens and leaves out the terminator, which the
// std::string constructor relies on to find the end.
std::string toString(const tazu_uuid &u) {
    char text[TAZU_UUID_STR_LEN] = {};
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(text, sizeof text);
    EXPECT_EQ(tazu_uuid_to_str(&u, &buf), 0);
    EXPECT_EQ(buf.len, 36u);
    return std::string(text);
}

TEST(Uuid, RandomUuidsCarryVersionFourAndTheRfcVariant) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        tazu_uuid u{};
        ASSERT_EQ(tazu_uuid_init(&u), 0);
        // The high half of byte 6 follows 12 digits and 2 hyphens, so it is character 14 of the
        // text. Byte 8 follows 16 digits and 3 hyphens, at character 19; its top bits 10 allow
        // just 8, 9, a or b.
        EXPECT_EQ(u.uuid_data[6] >> 4, 4);
        EXPECT_EQ(u.uuid_data[8] & 0xC0, 0x80);
        std::string text = toString(u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, TextRoundTripAndCase) {
    tazu_uuid u{};
    ASSERT_EQ(tazu_uuid_init(&u), 0);
    std::string text = toString(u);
    tazu_byte_cursor c = tazu_byte_cursor_from_c_str(text.c_str());
    tazu_uuid back{};
    ASSERT_EQ(tazu_uuid_init_from_str(&back, &c), 0);
    EXPECT_TRUE(tazu_uuid_equals(&u, &back));

    // Parsing must take upper-case digits and ignore what follows the first 36 characters, while
    // writing gives lower case.
    tazu_byte_cursor upper = tazu_byte_cursor_from_c_str("123E4567-E89B-42D3-A456-426614174000 trailing");
    tazu_byte_cursor lower = tazu_byte_cursor_from_c_str("123e4567-e89b-42d3-a456-426614174000");
    tazu_uuid a{}, b{};
    ASSERT_EQ(tazu_uuid_init_from_str(&a, &upper), 0);
    ASSERT_EQ(tazu_uuid_init_from_str(&b, &lower), 0);
    EXPECT_TRUE(tazu_uuid_equals(&a, &b));
    EXPECT_EQ(toString(a), "123e4567-e89b-42d3-a456-426614174000");
}

TEST(Uuid, RejectsMalformedText) {
    struct Case {
        const char *text;
        int error;
    };
    // The first text has 35 characters and fails on size. The others have full length and fail on
    // content: a wrong or missing separator, a non-hex digit, or a sign that a lenient number
    // parser might accept.
    const Case cases[] = {
        {"123e4567-e89b-42d3-a456-42661417400", TAZU_ERROR_INVALID_BUFFER_SIZE},
        {"123e4567+e89b-42d3-a456-426614174000", TAZU_ERROR_MALFORMED_INPUT_STRING},
        {"123e4567-e89b-42d3-a456-42661417400g", TAZU_ERROR_MALFORMED_INPUT_STRING},
        {"123e45670e89b-42d3-a456-426614174000", TAZU_ERROR_MALFORMED_INPUT_STRING},
        {"+23e4567-e89b-42d3-a456-426614174000", TAZU_ERROR_MALFORMED_INPUT_STRING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tazu_byte_cursor cursor = tazu_byte_cursor_from_c_str(c.text);
        tazu_uuid u{};
        EXPECT_EQ(tazu_uuid_init_from_str(&u, &cursor), -1);
        EXPECT_EQ(tazu_last_error(), c.error);
    }
}

TEST(Uuid, ToStrNeedsRoomForTheTerminator) {
    tazu_uuid u{};
    ASSERT_EQ(tazu_uuid_init(&u), 0);
    // Holds the 36 characters but not the terminator, so the call must fail and leave the buffer
    // empty.
    char text[36];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(text, sizeof text);
    EXPECT_EQ(tazu_uuid_to_str(&u, &buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    EXPECT_EQ(buf.len, 0u);
}

} // namespace
