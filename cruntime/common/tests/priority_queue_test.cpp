/*
 * Pushes timestamped items into tazu_priority_queue and checks that they come back smallest
 * timestamp first, both from a queue that grows through an allocator and from one over a fixed
 * array. Nodes passed to push_ref track single items, so the tests also follow what a node reports
 * after its item is removed, popped or cleared. A randomized run keeps a plain model beside the
 * queue and compares the two after every step. Failed calls return -1 and their error is read from
 * tazu_last_error straight afterwards.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/priority_queue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace commontest::priorityqueue {

struct Item {
    uint64_t timestamp;
    int id;
};

// A positive result puts a below b, so the smallest timestamp reaches the top: 5 against 1 gives
// 1, and 1 pops first. The values are compared, not subtracted, because a 64-bit unsigned
// difference does not fit the int result.
int laterSitsBelow(const void *a, const void *b) {
    uint64_t ta = static_cast<const Item *>(a)->timestamp;
    uint64_t tb = static_cast<const Item *>(b)->timestamp;
    return ta > tb ? 1 : (ta < tb ? -1 : 0);
}

struct QueueFixture : ::testing::Test {
    tazu_priority_queue queue{};
    void SetUp() override {
        ASSERT_EQ(
            0, tazu_priority_queue_init_dynamic(&queue, tazu_default_allocator(), 0, sizeof(Item), laterSitsBelow));
    }
    void TearDown() override { tazu_priority_queue_clean_up(&queue); }
    // EXPECT is needed here because ASSERT macros only work in functions returning void. If the
    // pop fails, the zeroed item makes this return 0.
    uint64_t popTimestamp() {
        Item item{};
        EXPECT_EQ(0, tazu_priority_queue_pop(&queue, &item));
        return item.timestamp;
    }
};

TEST_F(QueueFixture, PopsInPriorityOrder) {
    for (uint64_t t : {5, 1, 3}) {
        Item item{t, 0};
        ASSERT_EQ(0, tazu_priority_queue_push(&queue, &item));
    }
    void *top = nullptr;
    ASSERT_EQ(0, tazu_priority_queue_top(&queue, &top));
    EXPECT_EQ(1u, static_cast<Item *>(top)->timestamp);
    EXPECT_EQ(1u, popTimestamp());
    EXPECT_EQ(3u, popTimestamp());
    EXPECT_EQ(5u, popTimestamp());
    Item item{};
    // Three items went in and three came out, so both pop and top must now report the empty queue.
    EXPECT_EQ(-1, tazu_priority_queue_pop(&queue, &item));
    EXPECT_EQ(TAZU_ERROR_PRIORITY_QUEUE_EMPTY, tazu_last_error());
    EXPECT_EQ(-1, tazu_priority_queue_top(&queue, &top));
    EXPECT_EQ(TAZU_ERROR_PRIORITY_QUEUE_EMPTY, tazu_last_error());
}

TEST_F(QueueFixture, RandomPushRemovePopAgreesWithSortedModel) {
    // A fixed seed repeats the same sequence of operations on each run, so a failing step can be
    // reproduced.
    std::mt19937 rng(7);
    std::vector<tazu_priority_queue_node> nodes(400);
    // The model: queued[i] says whether item i is in the queue, and stamps[i] holds the timestamp
    // it was last pushed with.
    std::vector<bool> queued(nodes.size(), false);
    std::vector<uint64_t> stamps(nodes.size());
    for (auto &n : nodes) {
        tazu_priority_queue_node_init(&n);
    }
    for (int step = 0; step < 4000; ++step) {
        int i = static_cast<int>(rng() % nodes.size());
        unsigned op = rng() % 3;
        if (!queued[i]) {
            // With up to 400 items sharing 1000 possible timestamps, ties are expected. The id
            // carried in the item tells equal ones apart.
            stamps[i] = rng() % 1000;
            Item item{stamps[i], i};
            // Every other item without a node, so untracked and tracked items mix.
            ASSERT_EQ(0, tazu_priority_queue_push_ref(&queue, &item, (i % 2) ? &nodes[i] : nullptr));
            queued[i] = true;
        } else if (op == 0 && (i % 2)) {
            Item out{};
            ASSERT_EQ(0, tazu_priority_queue_remove(&queue, &out, &nodes[i]));
            EXPECT_EQ(i, out.id);
            EXPECT_FALSE(tazu_priority_queue_node_is_in_queue(&nodes[i]));
            queued[i] = false;
        } else if (op == 1) {
            // This branch is reached only when item i is queued, so the scan finds at least one
            // entry and want ends as the real minimum.
            uint64_t want = UINT64_MAX;
            for (size_t k = 0; k < nodes.size(); ++k) {
                if (queued[k]) {
                    want = std::min(want, stamps[k]);
                }
            }
            Item out{};
            ASSERT_EQ(0, tazu_priority_queue_pop(&queue, &out));
            EXPECT_EQ(want, out.timestamp);
            // Among equal timestamps the queue may pick a different item than the scan did, so the
            // model is updated from the id that came out.
            queued[out.id] = false;
            if (out.id % 2) {
                EXPECT_FALSE(tazu_priority_queue_node_is_in_queue(&nodes[out.id]));
            }
        }
        // Checked on every step, including those that change nothing, such as op 2 on a queued
        // item or op 0 on a queued item with an even id.
        ASSERT_TRUE(tazu_priority_queue_is_valid(&queue));
        ASSERT_EQ(
            static_cast<size_t>(std::count(queued.begin(), queued.end(), true)), tazu_priority_queue_size(&queue));
    }
    std::vector<uint64_t> rest;
    for (size_t k = 0; k < nodes.size(); ++k) {
        if (queued[k]) {
            rest.push_back(stamps[k]);
        }
    }
    std::sort(rest.begin(), rest.end());
    // Draining what is left must give the model's timestamps in sorted order, ties included.
    for (uint64_t want : rest) {
        EXPECT_EQ(want, popTimestamp());
    }
}

TEST_F(QueueFixture, RemovingThroughAPoppedNodeFails) {
    tazu_priority_queue_node node;
    tazu_priority_queue_node_init(&node);
    Item item{1, 0};
    ASSERT_EQ(0, tazu_priority_queue_push_ref(&queue, &item, &node));
    Item other{2, 1};
    ASSERT_EQ(0, tazu_priority_queue_push(&queue, &other));
    EXPECT_TRUE(tazu_priority_queue_node_is_in_queue(&node));
    // The pop takes the tracked item, since 1 sorts before 2, and its node must go stale although
    // remove was never called.
    EXPECT_EQ(1u, popTimestamp());
    Item out{};
    EXPECT_EQ(-1, tazu_priority_queue_remove(&queue, &out, &node));
    EXPECT_EQ(TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE, tazu_last_error());
    // The refused removal must leave the other item alone.
    EXPECT_EQ(1u, tazu_priority_queue_size(&queue));
}

TEST_F(QueueFixture, ClearTakesEveryNodeOutOfTheQueue) {
    std::vector<tazu_priority_queue_node> nodes(5);
    for (size_t i = 0; i < nodes.size(); ++i) {
        Item item{i, static_cast<int>(i)};
        ASSERT_EQ(0, tazu_priority_queue_push_ref(&queue, &item, &nodes[i]));
    }
    tazu_priority_queue_clear(&queue);
    EXPECT_EQ(0u, tazu_priority_queue_size(&queue));
    for (auto &n : nodes) {
        EXPECT_FALSE(tazu_priority_queue_node_is_in_queue(&n));
    }
}

TEST(PriorityQueueStatic, FullQueueAndNodesAreRejected) {
    Item storage[2];
    tazu_priority_queue queue;
    tazu_priority_queue_init_static(&queue, storage, 2, sizeof(Item), laterSitsBelow);
    EXPECT_EQ(2u, tazu_priority_queue_capacity(&queue));
    Item a{2, 0};
    Item b{1, 1};
    Item c{0, 2};
    ASSERT_EQ(0, tazu_priority_queue_push(&queue, &a));
    ASSERT_EQ(0, tazu_priority_queue_push(&queue, &b));
    EXPECT_EQ(-1, tazu_priority_queue_push(&queue, &c));
    EXPECT_EQ(TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE, tazu_last_error());
    EXPECT_EQ(2u, tazu_priority_queue_size(&queue));
    Item out{};
    // One slot is freed first, so the refusal below is caused by the node and not by a full queue.
    ASSERT_EQ(0, tazu_priority_queue_pop(&queue, &out));
    tazu_priority_queue_node node;
    tazu_priority_queue_node_init(&node);
    EXPECT_EQ(-1, tazu_priority_queue_push_ref(&queue, &c, &node));
    EXPECT_EQ(TAZU_ERROR_UNSUPPORTED_OPERATION, tazu_last_error());
    EXPECT_EQ(1u, tazu_priority_queue_size(&queue));
    EXPECT_EQ(1u, out.timestamp);
    tazu_priority_queue_clean_up(&queue);
}

} // namespace commontest::priorityqueue
