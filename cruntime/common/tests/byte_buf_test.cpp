/*
 * Checks byte buffers that own allocator storage, buffers that are views of caller memory, and the
 * cursors that feed them. Tests on the ByteBufTest fixture share its counting allocator and
 * buffer; TearDown cleans the buffer up and reports leaked blocks. Tables of cases, often holding
 * function pointers, put a family of calls through the same checks. Failures take three forms: -1
 * with tazu_last_error set, false from the writers, and the end of the process for exhausted
 * memory or an invalid buffer, which the death tests cover.
 */
#include <tazu/common/byte_buf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include "test_support.h"

namespace {

using commontest::CountingAllocator;
using commontest::Cursor;
using commontest::Str;

// Snapshot of every field, to show that a failing call left the buffer exactly as it was.
struct BufState {
    size_t len;
    // Compared by address, so moving the contents to another block counts as a change even when
    // the bytes are equal.
    const uint8_t *buffer;
    size_t capacity;
    const tazu_allocator *allocator;
    // A copy of the contents, since later writes to the storage would alter a snapshot that merely
    // pointed at it.
    std::string bytes;
    bool operator==(const BufState &) const = default;
};

BufState State(const tazu_byte_buf &buf) {
    return {buf.len, buf.buffer, buf.capacity, buf.allocator, Str(buf)};
}

class ByteBufTest : public ::testing::Test {
protected:
    CountingAllocator counting;
    tazu_byte_buf buf{};

    // Runs for every fixture test, including those that never initialise buf or have already
    // cleaned it up, so it relies on clean-up accepting a zeroed buffer. Blocks taken from
    // counting for local buffers are checked here as well.
    void TearDown() override {
        tazu_byte_buf_clean_up(&buf);
        EXPECT_EQ(counting.outstanding, 0u) << "leaked blocks";
    }

    // An owned buffer of |capacity| holding |content|.
    void Make(size_t capacity, std::string_view content) {
        // The content must fit in the capacity, because the append used here never grows the
        // buffer.
        ASSERT_EQ(tazu_byte_buf_init(&buf, counting.get(), capacity), 0);
        tazu_byte_cursor c = Cursor(content);
        ASSERT_EQ(tazu_byte_buf_append(&buf, &c), 0);
    }
};

TEST_F(ByteBufTest, InitWithZeroCapacityAllocatesNothing) {
    ASSERT_EQ(tazu_byte_buf_init(&buf, counting.get(), 0), 0);
    EXPECT_EQ(buf.buffer, nullptr);
    EXPECT_TRUE(tazu_byte_buf_is_valid(&buf));
    EXPECT_EQ(counting.acquires, 0u);
}

TEST_F(ByteBufTest, AppendingAnEmptyCursorToAnEmptyBufferSucceeds) {
    ASSERT_EQ(tazu_byte_buf_init(&buf, counting.get(), 0), 0);
    // Length 0 with a null pointer is a valid cursor. Even the growing append must then leave the
    // buffer without storage.
    tazu_byte_cursor empty{0, nullptr};
    EXPECT_EQ(tazu_byte_buf_append(&buf, &empty), 0);
    EXPECT_EQ(tazu_byte_buf_append_dynamic(&buf, &empty), 0);
    EXPECT_EQ(buf.len, 0u);
    EXPECT_EQ(buf.buffer, nullptr);
}

TEST_F(ByteBufTest, DynamicAppendGrowthFollowsTheDoublingRule) {
    struct Case {
        const char *name;
        size_t capacity;
        size_t held;
        size_t appended;
        size_t want_capacity;
        size_t want_acquires; // after the initial block
    };
    // The new capacity is the larger of twice the old one and the size required. With 8 of 10
    // bytes held, adding 5 needs 13 and gets 20, while adding 30 needs 38, which beats 20. Twice 0
    // is still 0, so a buffer without storage gets just the 3 bytes it needs.
    const Case cases[] = {
        {"fits without growing", 10, 8, 2, 10, 0},
        {"doubling covers it", 10, 8, 5, 20, 1},
        {"required beats doubling", 10, 8, 30, 38, 1},
        {"from no storage", 0, 0, 3, 3, 1},
        {"exactly double", 10, 10, 10, 20, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingAllocator local;
        tazu_byte_buf b{};
        ASSERT_EQ(tazu_byte_buf_init(&b, local.get(), c.capacity), 0);
        const std::string held(c.held, 'h');
        tazu_byte_cursor h = Cursor(held);
        ASSERT_EQ(tazu_byte_buf_append(&b, &h), 0);
        // Taken after the buffer is set up, so that only the acquisitions made by the growing
        // append are counted.
        const size_t before = local.acquires;
        const std::string more(c.appended, 'm');
        tazu_byte_cursor m = Cursor(more);
        ASSERT_EQ(tazu_byte_buf_append_dynamic(&b, &m), 0);
        EXPECT_EQ(b.capacity, c.want_capacity);
        EXPECT_EQ(local.acquires - before, c.want_acquires);
        EXPECT_EQ(Str(b), held + more);
        EXPECT_EQ(local.reallocs, 0u) << "appends grow by acquire, copy and release";
        tazu_byte_buf_clean_up(&b);
        EXPECT_EQ(local.outstanding, 0u);
    }
}

TEST_F(ByteBufTest, DynamicAppendFallsBackToTheRequiredSizeWhenDoublingIsRefused) {
    Make(100, std::string(100, 'a'));
    counting.refuse_above = 150; // the doubled 200 is refused; the required 110 is not
    tazu_byte_cursor more = Cursor("0123456789");
    ASSERT_EQ(tazu_byte_buf_append_dynamic(&buf, &more), 0);
    EXPECT_EQ(buf.capacity, 110u);
    EXPECT_EQ(buf.len, 110u);
}

TEST_F(ByteBufTest, SecureDynamicAppendWipesTheReleasedStorage) {
    // Watch the released block: the release hook sees its bytes just before they are freed.
    static std::vector<uint8_t> released;
    tazu_allocator watching = *counting.get();
    // Only the release entry of the copied allocator is replaced. A lambda converts to a plain
    // function pointer only if it captures nothing, which is why the recorded bytes live in a
    // static vector.
    watching.mem_release = [](tazu_allocator *allocator, void *ptr) {
        // Copies four bytes whatever the block's size, so every block released through this
        // allocator must have at least four.
        released.assign(static_cast<uint8_t *>(ptr), static_cast<uint8_t *>(ptr) + 4);
        CountingAllocator::release(allocator, ptr);
    };
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        tazu_byte_buf b{};
        ASSERT_EQ(tazu_byte_buf_init(&b, &watching, 4), 0);
        tazu_byte_cursor secret = Cursor("key!");
        ASSERT_EQ(tazu_byte_buf_append(&b, &secret), 0);
        released.clear();
        tazu_byte_cursor more = Cursor("x");
        // The buffer is full, so one more byte forces a move to a new block and the release of the
        // old one.
        ASSERT_EQ(secure ? tazu_byte_buf_append_dynamic_secure(&b, &more) : tazu_byte_buf_append_dynamic(&b, &more), 0);
        // Checked before the clean-up below, whose own release would overwrite the record.
        ASSERT_EQ(released.size(), 4u);
        // The plain append must leave the old bytes in place. If they were zero in both runs, the
        // hook could not show that the secure form does the wiping.
        EXPECT_EQ(released == std::vector<uint8_t>(4, 0), secure);
        EXPECT_EQ(Str(b), "key!x");
        tazu_byte_buf_clean_up(&b);
    }
}

TEST_F(ByteBufTest, DynamicAppendOfItsOwnBytesSurvivesGrowth) {
    Make(4, "abcd");
    // The cursor points into the buffer's own storage, so growth must copy from the old block
    // before releasing it. Afterwards the cursor still refers to the released block and must not
    // be read.
    tazu_byte_cursor self = tazu_byte_cursor_from_buf(&buf);
    ASSERT_EQ(tazu_byte_buf_append_dynamic(&buf, &self), 0);
    EXPECT_EQ(Str(buf), "abcdabcd");
}

TEST_F(ByteBufTest, ByteAppendsAndNullTerminatorCountInLength) {
    ASSERT_EQ(tazu_byte_buf_init(&buf, counting.get(), 0), 0);
    ASSERT_EQ(tazu_byte_buf_append_byte_dynamic(&buf, 'a'), 0);
    ASSERT_EQ(tazu_byte_buf_append_byte_dynamic_secure(&buf, 'b'), 0);
    // The terminator is an ordinary appended byte, so the two letters give a length of 3. It makes
    // the storage usable as a C string.
    ASSERT_EQ(tazu_byte_buf_append_null_terminator(&buf), 0);
    EXPECT_EQ(buf.len, 3u);
    EXPECT_STREQ(reinterpret_cast<const char *>(buf.buffer), "ab");
}

TEST_F(ByteBufTest, DynamicAppendsNeedAnAllocator) {
    uint8_t storage[4];
    tazu_byte_buf view = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    tazu_byte_cursor big = Cursor("too long");
    EXPECT_EQ(tazu_byte_buf_append_dynamic(&view, &big), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // One byte would fit in the four free ones, so this shows that a missing allocator is refused
    // whether or not growth is needed.
    EXPECT_EQ(tazu_byte_buf_append_byte_dynamic(&view, 1), -1);
    EXPECT_EQ(view.len, 0u);
}

// Every size computation near SIZE_MAX fails with the overflow error, allocates nothing and changes nothing.
TEST_F(ByteBufTest, RejectsEverySizeOverflowAndLeavesTheBufferUnchanged) {
    Make(16, "0123456789");
    const BufState before = State(buf);
    // Recorded after Make, whose own block would otherwise be counted.
    const size_t acquires = counting.acquires;

    // A cursor that claims more bytes than can exist; it is never read because the size check comes first.
    tazu_byte_cursor huge{SIZE_MAX - 5, buf.buffer};

    // Without an overflow check, 10 + (SIZE_MAX - 5) would wrap to 4 and seem to fit in the
    // capacity of 16.
    struct Case {
        const char *name;
        int (*call)(tazu_byte_buf *, const tazu_byte_cursor *);
    };
    const Case appends[] = {
        {"append_dynamic", tazu_byte_buf_append_dynamic},
        {"append_dynamic_secure", tazu_byte_buf_append_dynamic_secure},
    };
    for (const Case &c : appends) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that an error left by the previous call cannot satisfy the
        // check.
        tazu_reset_error();
        EXPECT_EQ(c.call(&buf, &huge), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
        EXPECT_EQ(State(buf), before);
    }

    struct SizeCase {
        const char *name;
        int (*call)(tazu_byte_buf *, size_t);
        size_t arg;
    };
    const SizeCase sizes[] = {
        {"reserve_relative", tazu_byte_buf_reserve_relative, SIZE_MAX - 5},
        {"reserve_relative at SIZE_MAX", tazu_byte_buf_reserve_relative, SIZE_MAX},
        {"reserve_smart_relative", tazu_byte_buf_reserve_smart_relative, SIZE_MAX - 5},
        {"reserve_smart_relative at SIZE_MAX", tazu_byte_buf_reserve_smart_relative, SIZE_MAX},
    };
    for (const SizeCase &c : sizes) {
        SCOPED_TRACE(c.name);
        tazu_reset_error();
        EXPECT_EQ(c.call(&buf, c.arg), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
        EXPECT_EQ(State(buf), before);
    }

    // Fixed-capacity appends report that it does not fit; the boolean writers refuse quietly.
    tazu_reset_error();
    EXPECT_EQ(tazu_byte_buf_append(&buf, &huge), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_DEST_COPY_TOO_SMALL);
    EXPECT_EQ(tazu_byte_buf_append_with_lookup(&buf, &huge, tazu_lookup_table_to_lower_get()), -1);
    EXPECT_FALSE(tazu_byte_buf_write(&buf, buf.buffer, SIZE_MAX));
    EXPECT_FALSE(tazu_byte_buf_write_u8_n(&buf, 'x', SIZE_MAX - 5));
    tazu_byte_buf out{};
    EXPECT_FALSE(tazu_byte_buf_advance(&buf, &out, SIZE_MAX - 5));
    EXPECT_EQ(out.buffer, nullptr);
    EXPECT_EQ(State(buf), before);

    EXPECT_EQ(counting.acquires, acquires) << "nothing may be allocated for an impossible size";
}

TEST_F(ByteBufTest, InitCacheRejectsAnOverflowingSumWithoutAllocating) {
    uint8_t byte = 0;
    // The lengths SIZE_MAX - 1 and 2 would wrap to 0. Both cursors rest on a single real byte, so
    // the sum has to be rejected before anything is copied.
    tazu_byte_cursor a{SIZE_MAX - 1, &byte};
    tazu_byte_cursor b{2, &byte};
    EXPECT_EQ(tazu_byte_buf_init_cache_and_update_cursors(&buf, counting.get(), &a, &b, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    EXPECT_EQ(counting.acquires, 0u);
}

TEST_F(ByteBufTest, ReserveRulesTable) {
    struct Case {
        const char *name;
        int (*call)(tazu_byte_buf *, size_t);
        size_t capacity;
        size_t held;
        size_t arg;
        size_t want_capacity;
    };
    // Plain forms take a total size, relative forms add to the length. For reserve_smart, 20
    // exceeds the capacity of 16, and twice 16 is more than 20, so it gets 32. For
    // reserve_smart_relative, 10 + 7 = 17 also leads to 32, while 10 + 30 = 40 exceeds the doubled
    // size and is used as it is. A request already covered changes nothing.
    const Case cases[] = {
        {"reserve smaller keeps capacity", tazu_byte_buf_reserve, 16, 4, 8, 16},
        {"reserve larger", tazu_byte_buf_reserve, 16, 4, 40, 40},
        {"reserve from nothing", tazu_byte_buf_reserve, 0, 0, 5, 5},
        {"reserve_relative counts from len", tazu_byte_buf_reserve_relative, 16, 10, 10, 20},
        {"reserve_relative within capacity", tazu_byte_buf_reserve_relative, 16, 10, 6, 16},
        {"reserve_smart doubles", tazu_byte_buf_reserve_smart, 16, 4, 20, 32},
        {"reserve_smart takes the request when larger", tazu_byte_buf_reserve_smart, 16, 4, 100, 100},
        {"reserve_smart_relative doubles", tazu_byte_buf_reserve_smart_relative, 16, 10, 7, 32},
        {"reserve_smart_relative required wins", tazu_byte_buf_reserve_smart_relative, 16, 10, 30, 40},
        {"reserve_smart_relative within capacity", tazu_byte_buf_reserve_smart_relative, 16, 10, 6, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs with the allocator's own realloc and with the emulated one, since capacity
        // and contents must not depend on which is used.
        for (bool with_realloc : {false, true}) {
            SCOPED_TRACE(with_realloc);
            CountingAllocator local(with_realloc);
            tazu_byte_buf b{};
            ASSERT_EQ(tazu_byte_buf_init(&b, local.get(), c.capacity), 0);
            const std::string held(c.held, 'q');
            tazu_byte_cursor h = Cursor(held);
            ASSERT_EQ(tazu_byte_buf_append(&b, &h), 0);
            ASSERT_EQ(c.call(&b, c.arg), 0);
            EXPECT_EQ(b.capacity, c.want_capacity);
            EXPECT_EQ(Str(b), held);
            tazu_byte_buf_clean_up(&b);
            EXPECT_EQ(local.outstanding, 0u);
        }
    }
}

TEST_F(ByteBufTest, CapacityCallsRejectViews) {
    uint8_t storage[8];
    tazu_byte_buf view = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    // A view has no allocator to grow with, so every reserve form must fail and leave its capacity
    // alone.
    for (auto call :
         {tazu_byte_buf_reserve,
          tazu_byte_buf_reserve_relative,
          tazu_byte_buf_reserve_smart,
          tazu_byte_buf_reserve_smart_relative}) {
        tazu_reset_error();
        EXPECT_EQ(call(&view, 64), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(view.capacity, 8u);
    }
}

TEST_F(ByteBufTest, InitCopyKeepsLengthAndCapacity) {
    Make(16, "abc");
    tazu_byte_buf copy{};
    // The copy reproduces the capacity of 16, not just the 3 bytes held, and has its own block
    // that must be released separately.
    ASSERT_EQ(tazu_byte_buf_init_copy(&copy, counting.get(), &buf), 0);
    EXPECT_EQ(copy.len, 3u);
    EXPECT_EQ(copy.capacity, 16u);
    EXPECT_NE(copy.buffer, buf.buffer);
    EXPECT_EQ(Str(copy), "abc");
    tazu_byte_buf_clean_up(&copy);

    tazu_byte_buf empty{};
    tazu_byte_buf empty_copy{};
    // A source without storage needs no block, but the allocator is still recorded, so the copy is
    // able to grow later.
    ASSERT_EQ(tazu_byte_buf_init_copy(&empty_copy, counting.get(), &empty), 0);
    EXPECT_EQ(empty_copy.buffer, nullptr);
    EXPECT_EQ(empty_copy.allocator, counting.get());

    EXPECT_EQ(tazu_byte_buf_init_copy(&copy, counting.get(), nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // Five bytes claimed without storage. Here an invalid source is reported as an error, while
    // appending to an invalid buffer stops the process.
    tazu_byte_buf broken{5, nullptr, 0, nullptr};
    EXPECT_EQ(tazu_byte_buf_init_copy(&copy, counting.get(), &broken), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(ByteBufTest, InitCopyFromCursor) {
    ASSERT_EQ(tazu_byte_buf_init_copy_from_cursor(&buf, counting.get(), Cursor("hello")), 0);
    EXPECT_EQ(buf.len, 5u);
    EXPECT_EQ(buf.capacity, 5u);
    EXPECT_EQ(Str(buf), "hello");
    tazu_byte_buf other{};
    // A length of 3 with a null pointer is not a valid cursor, unlike length 0 with null.
    EXPECT_EQ(tazu_byte_buf_init_copy_from_cursor(&other, counting.get(), tazu_byte_cursor{3, nullptr}), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(ByteBufTest, InitCacheRepointsEveryCursorAtItsCopy) {
    std::string first = "alpha";
    std::string second = "beta";
    tazu_byte_cursor a = Cursor(first);
    tazu_byte_cursor b = Cursor(second);
    // The null marks the end of the cursor list. One block of 5 + 4 = 9 bytes holds both texts
    // back to back, so the second begins at offset 5.
    ASSERT_EQ(tazu_byte_buf_init_cache_and_update_cursors(&buf, counting.get(), &a, &b, nullptr), 0);
    EXPECT_EQ(counting.acquires, 1u);
    EXPECT_EQ(buf.capacity, 9u);
    // Overwriting the originals shows that the cursors now read the copies in the buffer. They
    // stay usable only as long as that storage does.
    first = "XXXXX";
    second = "YYYY";
    EXPECT_EQ(a.ptr, buf.buffer);
    EXPECT_EQ(b.ptr, buf.buffer + 5);
    EXPECT_EQ(Str(a), "alpha");
    EXPECT_EQ(Str(b), "beta");
}

TEST_F(ByteBufTest, FixedAppendFamily) {
    Make(8, "ab");
    tazu_byte_cursor upper = Cursor("CD");
    // Each byte passes through the table on its way in, so the source itself is not modified.
    ASSERT_EQ(tazu_byte_buf_append_with_lookup(&buf, &upper, tazu_lookup_table_to_lower_get()), 0);
    EXPECT_EQ(Str(buf), "abcd");

    tazu_byte_cursor moved = Cursor("ef");
    ASSERT_EQ(tazu_byte_buf_append_and_update(&buf, &moved), 0);
    // The text landed after the four bytes already held, and the cursor was moved to it there.
    EXPECT_EQ(moved.ptr, buf.buffer + 4);

    // Six of eight bytes are used, so three more do not fit. An append takes all or nothing; the
    // two free bytes are not filled.
    tazu_byte_cursor too_long = Cursor("ghi");
    const BufState before = State(buf);
    EXPECT_EQ(tazu_byte_buf_append(&buf, &too_long), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_DEST_COPY_TOO_SMALL);
    EXPECT_EQ(tazu_byte_buf_append_and_update(&buf, &too_long), -1);
    EXPECT_EQ(State(buf), before);
}

TEST_F(ByteBufTest, CatStopsAtTheFirstSourceThatDoesNotFit) {
    Make(5, "");
    tazu_byte_buf one = tazu_byte_buf_from_c_str("abc");
    tazu_byte_buf two = tazu_byte_buf_from_c_str("defg");
    tazu_byte_buf three = tazu_byte_buf_from_c_str("h");
    // The 3 is the number of sources. The first leaves 2 of 5 bytes free, the second needs 4 and
    // ends the call, and the third is not tried although it would fit. What was already copied
    // stays.
    EXPECT_EQ(tazu_byte_buf_cat(&buf, 3, &one, &two, &three), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_DEST_COPY_TOO_SMALL);
    EXPECT_EQ(Str(buf), "abc");
    // Resetting drops the length to 0 and keeps the storage, so the next call has all five bytes
    // again.
    tazu_byte_buf_reset(&buf, false);
    EXPECT_EQ(tazu_byte_buf_cat(&buf, 2, &one, &three), 0);
    EXPECT_EQ(Str(buf), "abch");
}

TEST(ByteBufWriters, WriteIntegersBigEndian) {
    uint8_t storage[64];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    ASSERT_TRUE(tazu_byte_buf_write_u8(&buf, 0x01));
    ASSERT_TRUE(tazu_byte_buf_write_be16(&buf, 0x0203));
    ASSERT_TRUE(tazu_byte_buf_write_be24(&buf, 0xABCDEF));
    ASSERT_TRUE(tazu_byte_buf_write_be32(&buf, 0x04050607));
    ASSERT_TRUE(tazu_byte_buf_write_be64(&buf, 0x08090A0B0C0D0E0FULL));
    ASSERT_TRUE(tazu_byte_buf_write_float_be32(&buf, 1.0f));
    ASSERT_TRUE(tazu_byte_buf_write_float_be64(&buf, -2.0));
    ASSERT_TRUE(tazu_byte_buf_write_u8_n(&buf, 0xEE, 3));
    // Most significant byte first throughout. The floating-point values appear as their IEEE 754
    // bits: 1.0f is 3F800000, and -2.0 is C0 followed by seven zero bytes. The writes add up to 1
    // + 2 + 3 + 4 + 8 + 4 + 8 + 3 = 33 bytes.
    const std::vector<uint8_t> want = {0x01, 0x02, 0x03, 0xAB, 0xCD, 0xEF, 0x04, 0x05, 0x06, 0x07, 0x08,
                                       0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x3F, 0x80, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(storage, storage + buf.len), want);
}

TEST(ByteBufWriters, RefusalsWriteNothing) {
    uint8_t storage[3] = {0, 0, 0};
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    // Three bytes are free, so it is the value that is refused: 0x1000000 needs 25 bits.
    EXPECT_FALSE(tazu_byte_buf_write_be24(&buf, 0x1000000));
    EXPECT_EQ(buf.len, 0u);
    EXPECT_FALSE(tazu_byte_buf_write_be32(&buf, 1));
    EXPECT_EQ(buf.len, 0u);
    ASSERT_TRUE(tazu_byte_buf_write_be16(&buf, 0xFFFF));
    // Two bytes do not fit in the one left. The check of storage[2] shows that no half of the
    // value was written.
    EXPECT_FALSE(tazu_byte_buf_write_be16(&buf, 0x1234));
    // Writing zero bytes succeeds even from a null pointer.
    EXPECT_TRUE(tazu_byte_buf_write(&buf, nullptr, 0));
    EXPECT_EQ(buf.len, 2u);
    EXPECT_EQ(storage[2], 0);
}

TEST(ByteBufWriters, WriteToCapacityTakesWhatFits) {
    uint8_t storage[4];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    tazu_byte_cursor source = Cursor("abcdef");
    // The source moves past the bytes that were taken, and the result describes that part, so a
    // caller can empty the buffer and carry on with the rest.
    tazu_byte_cursor written = tazu_byte_buf_write_to_capacity(&buf, &source);
    EXPECT_EQ(Str(written), "abcd");
    EXPECT_EQ(Str(source), "ef");
    EXPECT_EQ(Str(buf), "abcd");
    // A full buffer takes nothing: the result is empty and the source keeps its place, without any
    // error.
    written = tazu_byte_buf_write_to_capacity(&buf, &source);
    EXPECT_EQ(written.len, 0u);
    EXPECT_EQ(Str(source), "ef");
}

TEST(ByteBufWriters, AdvanceHandsOutAViewOfTheReservedBytes) {
    uint8_t storage[8];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    ASSERT_TRUE(tazu_byte_buf_write_u8(&buf, 'x'));
    tazu_byte_buf out{};
    // One byte is already used, so the view starts at offset 1 and the length becomes 1 + 4 = 5 at
    // once, before anything is written to the reserved bytes. The view has no allocator, so it
    // does not own the storage it shares with buf.
    ASSERT_TRUE(tazu_byte_buf_advance(&buf, &out, 4));
    EXPECT_EQ(out.buffer, storage + 1);
    EXPECT_EQ(out.capacity, 4u);
    EXPECT_EQ(out.len, 0u);
    EXPECT_EQ(out.allocator, nullptr);
    EXPECT_EQ(buf.len, 5u);
    // Only three bytes are left. The refusal also empties out, so the view from the earlier call
    // is no longer available through it.
    EXPECT_FALSE(tazu_byte_buf_advance(&buf, &out, 4));
    EXPECT_EQ(out.capacity, 0u);
    EXPECT_EQ(buf.len, 5u);
}

TEST(ByteBufViews, ConstructorsAndValidity) {
    tazu_byte_buf from_null = tazu_byte_buf_from_c_str(nullptr);
    EXPECT_EQ(from_null.len, 0u);
    EXPECT_EQ(from_null.buffer, nullptr);
    EXPECT_TRUE(tazu_byte_buf_is_valid(&from_null));
    tazu_byte_buf empty_text = tazu_byte_buf_from_c_str("");
    EXPECT_EQ(empty_text.buffer, nullptr);
    tazu_byte_buf text = tazu_byte_buf_from_c_str("abc");
    EXPECT_EQ(text.len, 3u);
    EXPECT_EQ(text.capacity, 3u);
    EXPECT_EQ(text.allocator, nullptr);
    uint8_t storage[2];
    // With a size of 0 the pointer is dropped, because storage without capacity would not be a
    // valid buffer.
    EXPECT_EQ(tazu_byte_buf_from_empty_array(storage, 0).buffer, nullptr);
    EXPECT_EQ(tazu_byte_buf_from_array(storage, 0).buffer, nullptr);

    struct Case {
        const char *name;
        tazu_byte_buf buf;
        bool valid;
    };
    // Storage and capacity must be both present or both absent, and the length may not exceed the
    // capacity.
    const Case cases[] = {
        {"zeroed", {0, nullptr, 0, nullptr}, true},
        {"len without capacity", {1, nullptr, 0, nullptr}, false},
        {"storage without capacity", {0, storage, 0, nullptr}, false},
        {"capacity without storage", {0, nullptr, 2, nullptr}, false},
        {"len above capacity", {3, storage, 2, nullptr}, false},
        {"full", {2, storage, 2, nullptr}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tazu_byte_buf_is_valid(&c.buf), c.valid);
    }
    EXPECT_FALSE(tazu_byte_buf_is_valid(nullptr));
}

TEST(ByteBufCompare, EqualityRules) {
    tazu_byte_buf abc = tazu_byte_buf_from_c_str("abc");
    tazu_byte_buf upper = tazu_byte_buf_from_c_str("ABC");
    tazu_byte_buf empty{};
    EXPECT_TRUE(tazu_byte_buf_eq(&empty, &empty));
    EXPECT_FALSE(tazu_byte_buf_eq(&abc, &upper));
    EXPECT_TRUE(tazu_byte_buf_eq_ignore_case(&abc, &upper));

    struct Case {
        const char *name;
        std::string_view bytes;
        const char *text;
        bool eq;
        bool eq_ignore_case;
    };
    // A NUL in the buffer counts as data, so three bytes starting with a and NUL differ from the
    // one-letter string. The characters [ and { are 0x20 apart, as upper and lower case letters
    // are, so folding by that bit alone would wrongly match them.
    const Case cases[] = {
        {"same", "abc", "abc", true, true},
        {"string longer", "abc", "abcd", false, false},
        {"string shorter", "abc", "ab", false, false},
        {"empty buffer and empty string", "", "", true, true},
        {"case differs", "Content-Type", "content-type", false, true},
        {"NUL inside the buffer", std::string_view("a\0c", 3), "a", false, false},
        {"only letters fold", "[", "{", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built from pointer and size, because a C string constructor would stop at the embedded
        // NUL.
        tazu_byte_buf b = tazu_byte_buf_from_array(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(tazu_byte_buf_eq_c_str(&b, c.text), c.eq);
        EXPECT_EQ(tazu_byte_buf_eq_c_str_ignore_case(&b, c.text), c.eq_ignore_case);
        EXPECT_EQ(tazu_array_eq_c_str(c.bytes.data(), c.bytes.size(), c.text), c.eq);
    }
}

TEST_F(ByteBufTest, CleanUpAndResetForms) {
    Make(8, "secret");
    // Kept so that the bytes can be inspected after the length is 0. It may be read only until the
    // clean-up below releases the block.
    uint8_t *storage = buf.buffer;
    tazu_byte_buf_reset(&buf, true);
    EXPECT_EQ(buf.len, 0u);
    EXPECT_EQ(storage[0], 0);
    tazu_byte_cursor again = Cursor("xy");
    ASSERT_EQ(tazu_byte_buf_append(&buf, &again), 0);
    tazu_byte_buf_secure_zero(&buf);
    EXPECT_EQ(buf.len, 0u);
    EXPECT_EQ(storage[0], 0);
    tazu_byte_buf_clean_up_secure(&buf);
    EXPECT_EQ(buf.buffer, nullptr);
    EXPECT_EQ(buf.allocator, nullptr);
    tazu_byte_buf_clean_up(&buf); // twice is harmless
    EXPECT_EQ(counting.outstanding, 0u);
}

} // namespace

namespace {

// Prints every request to standard error and refuses it, so that a death test can read which sizes were asked for
// before the process stopped.
void *ReportAndRefuse(tazu_allocator *, size_t size) {
    fprintf(stderr, "request=%zu\n", size);
    return nullptr;
}
// There is nothing to free: the refusing allocator never hands out a block, and the byte behind
// HugeClaim is static.
void NoRelease(tazu_allocator *, void *) {}

// An owned buffer that claims a capacity near SIZE_MAX over one real byte; only the size arithmetic ever looks at it.
tazu_byte_buf HugeClaim(tazu_allocator *allocator, uint8_t *byte) {
    // Length equals capacity, so the buffer counts as full and any append has to grow it.
    return tazu_byte_buf{SIZE_MAX / 2 + 10, byte, SIZE_MAX / 2 + 10, allocator};
}

TEST(ByteBufDeathTest, DoublingSaturatesThenFallsBackToTheRequiredSize) {
    static tazu_allocator refusing = {ReportAndRefuse, NoRelease, nullptr, nullptr, nullptr};
    static uint8_t byte = 0;
    const std::string twenty(20, 'x');
    // With a 64-bit size_t the claimed capacity is 2^63 + 9. Doubling it would overflow, so the
    // first request is capped at SIZE_MAX. Once that is refused, the required size follows: 2^63 +
    // 9 + 20 = 9223372036854775837. The second refusal ends the process.
    EXPECT_DEATH(
        {
            tazu_byte_buf buf = HugeClaim(&refusing, &byte);
            tazu_byte_cursor more = Cursor(twenty);
            tazu_byte_buf_append_dynamic(&buf, &more);
        },
        "request=18446744073709551615\nrequest=9223372036854775837\n"
        "Unhandled OOM encountered in tazu_mem_acquire with allocator");
}

TEST(ByteBufDeathTest, SmartReserveSaturatesTheDoubling) {
    static tazu_allocator refusing = {ReportAndRefuse, NoRelease, nullptr, nullptr, nullptr};
    static uint8_t byte = 0;
    // The reservation is ten bytes above the claimed capacity, so growth is needed and its
    // doubling is capped at SIZE_MAX. Only one request is expected: unlike the append, this call
    // does not retry with the smaller size.
    EXPECT_DEATH(
        {
            tazu_byte_buf buf = HugeClaim(&refusing, &byte);
            tazu_byte_buf_reserve_smart(&buf, SIZE_MAX / 2 + 20);
        },
        "request=18446744073709551615\nUnhandled OOM encountered in tazu_mem_acquire with allocator");
}

TEST(ByteBufDeathTest, ReserveOfAnImpossibleSizeStopsWithTheOutOfMemoryLine) {
    // Plain reserve adds nothing to its argument, so SIZE_MAX is no overflow and reaches the
    // allocator. The limit of 2^20 bytes lets the initial 16 through.
    EXPECT_DEATH(
        {
            CountingAllocator counting;
            counting.refuse_above = 1 << 20;
            tazu_byte_buf buf{};
            tazu_byte_buf_init(&buf, counting.get(), 16);
            tazu_byte_buf_reserve(&buf, SIZE_MAX);
        },
        "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
}

TEST(ByteBufDeathTest, InvalidBufferIsAPreconditionFailure) {
    // A length within the capacity but no storage behind it. The parentheses in the expected text
    // are escaped because it is a regular expression.
    tazu_byte_buf broken{4, nullptr, 8, nullptr};
    tazu_byte_cursor c = Cursor("x");
    EXPECT_DEATH(tazu_byte_buf_append(&broken, &c), "tazu_byte_buf_is_valid\\(to\\)");
}

} // namespace

namespace {

TEST(ByteBuf, GrowthRetriesWithTheRequiredSizeOnlyWhenSmaller) {
    // capacity 20 full, 10 more: the doubled 40 is refused once, the required 30 is taken.
    CountingAllocator counting;
    tazu_byte_buf buf{};
    ASSERT_EQ(tazu_byte_buf_init(&buf, counting.get(), 20), 0);
    const std::string twenty(20, 'a');
    tazu_byte_cursor full = Cursor(twenty);
    ASSERT_EQ(tazu_byte_buf_append(&buf, &full), 0);
    // Refuses just the next acquisition, which is the doubled request; the retry with the required
    // size comes after it and is granted.
    counting.fail_at = counting.acquires + 1;
    tazu_byte_cursor more = Cursor("0123456789");
    ASSERT_EQ(tazu_byte_buf_append_dynamic(&buf, &more), 0);
    EXPECT_EQ(buf.capacity, 30u);
    EXPECT_EQ(counting.last_request, 30u);
    EXPECT_EQ(Str(buf), twenty + "0123456789");
    tazu_byte_buf_clean_up(&buf);
    EXPECT_EQ(counting.outstanding, 0u);
}

TEST(ByteBufDeathTest, GrowthWithNothingSmallerToTryStops) {
    // capacity 10 full, 10 more: doubled and required are both 20, so a refusal is final.
    EXPECT_DEATH(
        {
            CountingAllocator counting;
            tazu_byte_buf buf{};
            tazu_byte_buf_init(&buf, counting.get(), 10);
            tazu_byte_cursor ten = Cursor("0123456789");
            tazu_byte_buf_append(&buf, &ten);
            counting.fail_at = counting.acquires + 1;
            tazu_byte_buf_append_dynamic(&buf, &ten);
        },
        "^Unhandled OOM encountered in tazu_mem_acquire with allocator$");
}

} // namespace
