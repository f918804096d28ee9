#include <tazu/io/message_pool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class MessagePool : public ::testing::Test {
protected:
    void SetUp() override {
        tazu_message_pool_creation_args args{16384, 4, 128, 4};
        ASSERT_EQ(tazu_message_pool_init(&pool, tazu_default_allocator(), &args), 0);
    }
    void TearDown() override { tazu_message_pool_clean_up(&pool); }
    tazu_message_pool pool{};
};

TEST_F(MessagePool, SizeHintPicksThePoolAndCapsTheCapacity) {
    struct Case {
        const char *name;
        size_t hint;
        size_t capacity;
    };
    const Case cases[] = {
        {"small", 100, 100}, {"edge of small", 128, 128}, {"large", 129, 129}, {"capped", 20000, 16384}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        size_t small_before = tazu_array_list_length(&pool.small_block_pool.stack);
        size_t large_before = tazu_array_list_length(&pool.application_data_pool.stack);
        tazu_io_message *msg = tazu_message_pool_acquire(&pool, TAZU_IO_MESSAGE_APPLICATION_DATA, c.hint);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->message_data.capacity, c.capacity);
        EXPECT_EQ(msg->message_data.len, 0u);
        bool small = c.hint <= 128;
        EXPECT_EQ(tazu_array_list_length(&pool.small_block_pool.stack), small ? small_before - 1 : small_before);
        EXPECT_EQ(tazu_array_list_length(&pool.application_data_pool.stack), small ? large_before : large_before - 1);
        tazu_mem_release(msg->allocator, msg);
        EXPECT_EQ(tazu_array_list_length(&pool.small_block_pool.stack), small_before);
        EXPECT_EQ(tazu_array_list_length(&pool.application_data_pool.stack), large_before);
    }
}

TEST_F(MessagePool, PoolsUpToTheIdealCountAndFreesTheRest) {
    std::vector<tazu_io_message *> msgs;
    for (int i = 0; i < 6; ++i) {
        msgs.push_back(tazu_message_pool_acquire(&pool, TAZU_IO_MESSAGE_APPLICATION_DATA, 16384));
        ASSERT_NE(msgs.back(), nullptr);
    }
    EXPECT_EQ(tazu_array_list_length(&pool.application_data_pool.stack), 0u);
    for (auto *m : msgs)
        tazu_message_pool_release(&pool, m);
    EXPECT_EQ(tazu_array_list_length(&pool.application_data_pool.stack), 4u);
}

TEST_F(MessagePool, ReleasedBytesReadAsZerosWhenHandedOutAgain) {
    tazu_io_message *msg = tazu_message_pool_acquire(&pool, TAZU_IO_MESSAGE_APPLICATION_DATA, 64);
    ASSERT_NE(msg, nullptr);
    uint8_t *area = msg->message_data.buffer;
    std::memset(area, 0xAB, 64);
    msg->message_data.len = 64;
    tazu_mem_release(msg->allocator, msg);
    tazu_io_message *again = tazu_message_pool_acquire(&pool, TAZU_IO_MESSAGE_APPLICATION_DATA, 64);
    ASSERT_EQ(again->message_data.buffer, area);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(area[i], 0) << i;
    tazu_mem_release(again->allocator, again);
}

} // namespace
