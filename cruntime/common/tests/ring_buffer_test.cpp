/*
 * Acquires pieces from a fixed-size ring and releases them in the order they were taken, checking
 * where each piece lands and when a request is refused. Offsets are measured from the start of the
 * ring's allocation, which makes wrapping visible. The last test splits the work between one
 * acquiring and one releasing thread that share a table of slots and two atomic counters, with no
 * lock around the ring.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/ring_buffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class RingBuffer : public ::testing::Test {
protected:
    void init(size_t size) { ASSERT_EQ(tazu_ring_buffer_init(&ring, tazu_default_allocator(), size), 0); }
    void TearDown() override { tazu_ring_buffer_clean_up(&ring); }
    size_t offset(const tazu_byte_buf &b) { return static_cast<size_t>(b.buffer - ring.allocation); }
    tazu_ring_buffer ring{};
};

TEST_F(RingBuffer, HandsOutPiecesInOrderAndWrapsAtTheStart) {
    init(16);
    tazu_byte_buf a{}, b{}, c{}, d{};
    ASSERT_EQ(tazu_ring_buffer_acquire(&ring, 10, &a), 0);
    EXPECT_EQ(offset(a), 0u);
    EXPECT_EQ(a.capacity, 10u);
    EXPECT_EQ(a.len, 0u);
    EXPECT_EQ(a.allocator, nullptr);
    ASSERT_EQ(tazu_ring_buffer_acquire(&ring, 6, &b), 0);
    EXPECT_EQ(offset(b), 10u);
    // 10 + 6 bytes fill the ring of 16 exactly, so even one more byte is refused.
    EXPECT_EQ(tazu_ring_buffer_acquire(&ring, 1, &c), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OOM);

    tazu_ring_buffer_release(&ring, &a);
    EXPECT_EQ(a.buffer, nullptr);
    // Releasing a frees bytes 0 to 9, yet a wrapped piece must stop short of the oldest live piece
    // at 10. Ten bytes would reach it and are refused, nine fit.
    EXPECT_EQ(tazu_ring_buffer_acquire(&ring, 10, &c), -1);
    ASSERT_EQ(tazu_ring_buffer_acquire(&ring, 9, &c), 0);
    EXPECT_EQ(offset(c), 0u);
    EXPECT_EQ(tazu_ring_buffer_acquire(&ring, 1, &d), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OOM);
    EXPECT_TRUE(tazu_ring_buffer_is_valid(&ring));
    EXPECT_TRUE(tazu_ring_buffer_buf_belongs_to_pool(&ring, &c));

    // b was acquired before c, so it is released first, although c lies at a lower offset.
    tazu_ring_buffer_release(&ring, &b);
    tazu_ring_buffer_release(&ring, &c);
    EXPECT_TRUE(tazu_ring_buffer_is_empty(&ring));
}

TEST_F(RingBuffer, RejectsZeroSizedRequests) {
    init(16);
    tazu_byte_buf a{};
    EXPECT_EQ(tazu_ring_buffer_acquire(&ring, 0, &a), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_ring_buffer_acquire_up_to(&ring, 0, 4, &a), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(RingBuffer, AcquireUpToTakesWhatThereIs) {
    init(64);
    tazu_byte_buf a{}, b{}, c{};
    // At least 4 and at most 100 bytes are asked for. An empty ring of 64 gives all it has.
    ASSERT_EQ(tazu_ring_buffer_acquire_up_to(&ring, 4, 100, &a), 0);
    EXPECT_EQ(a.capacity, 64u);
    EXPECT_EQ(tazu_ring_buffer_acquire_up_to(&ring, 1, 1, &b), -1);
    tazu_ring_buffer_release(&ring, &a);

    ASSERT_EQ(tazu_ring_buffer_acquire(&ring, 40, &a), 0);
    ASSERT_EQ(tazu_ring_buffer_acquire(&ring, 20, &b), 0);
    tazu_ring_buffer_release(&ring, &a); // tail at 40, head at 60: 4 at the end, 40 at the start
    // The 4 bytes at the end would meet the minimum of 2, but the larger area at the start is
    // chosen. One byte before the tail stays unused, hence 39 and not 40.
    ASSERT_EQ(tazu_ring_buffer_acquire_up_to(&ring, 2, 50, &c), 0);
    EXPECT_EQ(offset(c), 0u);
    EXPECT_EQ(c.capacity, 39u);
    tazu_ring_buffer_release(&ring, &b);
    tazu_ring_buffer_release(&ring, &c);
}

TEST_F(RingBuffer, BufferOutsideThePoolIsNotOurs) {
    init(16);
    uint8_t other[4];
    tazu_byte_buf foreign = tazu_byte_buf_from_empty_array(other, sizeof other);
    EXPECT_FALSE(tazu_ring_buffer_buf_belongs_to_pool(&ring, &foreign));
}

// One producer acquires and fills pieces, one consumer checks and releases them in order.
TEST_F(RingBuffer, ProducerAndConsumerThreadsNeedNoLock) {
    init(1024);
    constexpr int kPieces = 20000;
    struct Slot {
        tazu_byte_buf buf;
        uint8_t value;
    };
    // Slots are reused in turn, piece i going to slot i % 64. The producer therefore waits while
    // 64 pieces are unconsumed, or it would overwrite a slot still being read.
    static Slot slots[64];
    std::atomic<int> produced{0};
    std::atomic<int> consumed{0};
    std::atomic<bool> mismatch{false};
    std::thread consumer([&] {
        while (consumed.load() < kPieces) {
            if (consumed.load() == produced.load()) {
                std::this_thread::yield();
                continue;
            }
            Slot &s = slots[consumed.load() % 64];
            for (size_t i = 0; i < s.buf.capacity; ++i) {
                if (s.buf.buffer[i] != s.value) {
                    mismatch = true;
                }
            }
            tazu_ring_buffer_release(&ring, &s.buf);
            // Counted only after the release, because from this moment the producer may refill the
            // slot.
            consumed.fetch_add(1);
        }
    });
    for (int i = 0; i < kPieces; ++i) {
        while (produced.load() - consumed.load() >= 64) {
            std::this_thread::yield();
        }
        Slot &s = slots[i % 64];
        // Sizes vary from 1 to 100, so pieces meet the end of the ring at changing places. For
        // example, i = 1 gives 1 + 7919 % 100 = 20.
        size_t size = 1 + static_cast<size_t>(i * 7919) % 100;
        // A refusal here only means the ring is full for now. The consumer's releases make room,
        // so the producer keeps trying.
        while (tazu_ring_buffer_acquire(&ring, size, &s.buf) != 0) {
            std::this_thread::yield();
        }
        s.value = static_cast<uint8_t>(i);
        for (size_t k = 0; k < size; ++k) {
            s.buf.buffer[k] = s.value;
        }
        // Publishes the piece: the atomic increment makes the slot and the bytes written before it
        // visible to the consumer, so it must come last.
        produced.fetch_add(1);
    }
    consumer.join();
    EXPECT_FALSE(mismatch.load());
    EXPECT_TRUE(tazu_ring_buffer_is_empty(&ring));
}

} // namespace
