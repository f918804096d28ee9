/*
 * Exercises an intrusive doubly linked list whose nodes live inside the caller's own structs, so
 * list operations only relink memory the caller owns. Each fixture test starts from two freshly
 * initialised lists and a shared pool of records, edits the links, and reads the order back
 * through one helper. That helper walks the list in both directions and runs the deep validity
 * check, so an order comparison also checks the back links. Two tests step outside this pattern:
 * one damages a link by hand, the other expects the process to die.
 */
#include <tazu/common/linked_list.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Record {
    int value;
    tazu_linked_list_node node;
};

// Recovers each record from its embedded node by container offset, so it may only be given lists
// whose nodes sit inside a Record.
std::vector<int> Values(const tazu_linked_list &list) {
    std::vector<int> values;
    for (tazu_linked_list_node *n = tazu_linked_list_begin(&list); n != tazu_linked_list_end(&list);
         n = tazu_linked_list_next(n)) {
        values.push_back(TAZU_CONTAINER_OF(n, Record, node)->value);
    }
    // The backward walk must agree.
    std::vector<int> backwards;
    // Inserting at the front undoes the reversal of the backward walk, so the two vectors are
    // equal only when next and prev links describe the same order.
    for (tazu_linked_list_node *n = tazu_linked_list_rbegin(&list); n != tazu_linked_list_rend(&list);
         n = tazu_linked_list_prev(n)) {
        backwards.insert(backwards.begin(), TAZU_CONTAINER_OF(n, Record, node)->value);
    }
    EXPECT_EQ(values, backwards);
    EXPECT_TRUE(tazu_linked_list_is_valid_deep(&list));
    return values;
}

class LinkedListTest : public ::testing::Test {
protected:
    // Each value equals its index, so an expected list such as {0, 3, 1} can be read directly as
    // record numbers.
    Record records[6] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}};
    tazu_linked_list a{};
    tazu_linked_list b{};
    void SetUp() override {
        tazu_linked_list_init(&a);
        tazu_linked_list_init(&b);
    }
};

TEST_F(LinkedListTest, EmptyListShape) {
    EXPECT_TRUE(tazu_linked_list_empty(&a));
    // Head and tail are sentinels stored inside the list itself; an empty list is the two pointing
    // at each other, with null on their outer sides.
    EXPECT_EQ(a.head.next, &a.tail);
    EXPECT_EQ(a.tail.prev, &a.head);
    EXPECT_EQ(a.head.prev, nullptr);
    EXPECT_EQ(a.tail.next, nullptr);
    EXPECT_TRUE(tazu_linked_list_is_valid(&a));
    EXPECT_TRUE(Values(a).empty());
}

TEST_F(LinkedListTest, PushPopAndRemove) {
    tazu_linked_list_push_back(&a, &records[1].node);
    tazu_linked_list_push_back(&a, &records[2].node);
    tazu_linked_list_push_front(&a, &records[0].node);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tazu_linked_list_front(&a), &records[0].node);
    EXPECT_EQ(tazu_linked_list_back(&a), &records[2].node);

    // Starting from 0, 1, 2, placing 3 after 0 gives 0, 3, 1, 2, and placing 4 before 2 gives 0,
    // 3, 1, 4, 2.
    tazu_linked_list_insert_after(&records[0].node, &records[3].node);
    tazu_linked_list_insert_before(&records[2].node, &records[4].node);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 3, 1, 4, 2}));

    tazu_linked_list_remove(&records[1].node);
    // Removal must null both links, which is how a detached node can be told from a linked one.
    EXPECT_EQ(records[1].node.next, nullptr);
    EXPECT_EQ(records[1].node.prev, nullptr);
    EXPECT_FALSE(tazu_linked_list_node_is_in_list(&records[1].node));
    EXPECT_TRUE(tazu_linked_list_node_is_in_list(&records[3].node));

    EXPECT_EQ(tazu_linked_list_pop_back(&a), &records[2].node);
    EXPECT_EQ(tazu_linked_list_pop_front(&a), &records[0].node);
    EXPECT_EQ(records[0].node.next, nullptr);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4}));
}

TEST_F(LinkedListTest, SwapNodesAdjacentAndApart) {
    for (int i = 0; i < 4; ++i) {
        tazu_linked_list_push_back(&a, &records[i].node);
    }
    // Neighbours are the delicate case: each node's link refers to the other, so a plain exchange
    // of pointers would leave a node pointing at itself.
    tazu_linked_list_swap_nodes(&records[1].node, &records[2].node);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2, 1, 3}));
    // These two nodes sit at the ends, so the swap also has to update the links held by the
    // sentinels.
    tazu_linked_list_swap_nodes(&records[0].node, &records[3].node);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 2, 1, 0}));
    // Swapping a node with itself must leave the order untouched.
    tazu_linked_list_swap_nodes(&records[2].node, &records[2].node);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(LinkedListTest, MoveAllAndSwapContents) {
    tazu_linked_list_push_back(&a, &records[0].node);
    // The source is empty here; its sentinels must not be spliced into the destination.
    tazu_linked_list_move_all_back(&a, &b);
    EXPECT_EQ(Values(a), (std::vector<int>{0}));
    EXPECT_TRUE(tazu_linked_list_empty(&b));

    tazu_linked_list_push_back(&b, &records[1].node);
    tazu_linked_list_push_back(&b, &records[2].node);
    tazu_linked_list_move_all_back(&a, &b);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(tazu_linked_list_empty(&b));
    EXPECT_TRUE(tazu_linked_list_is_valid(&b));

    tazu_linked_list_push_back(&b, &records[3].node);
    tazu_linked_list_push_back(&b, &records[4].node);
    // The moved block keeps its own order: 3, 4 goes ahead of 0, 1, 2 and is not reversed.
    tazu_linked_list_move_all_front(&a, &b);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_TRUE(tazu_linked_list_empty(&b));

    // Because the sentinels are embedded in each list, the end nodes must be relinked to the other
    // list's sentinels. The first swap has one empty side, the second has none.
    tazu_linked_list_swap_contents(&a, &b);
    EXPECT_TRUE(tazu_linked_list_empty(&a));
    EXPECT_EQ(Values(b), (std::vector<int>{3, 4, 0, 1, 2}));
    tazu_linked_list_push_back(&a, &records[5].node);
    tazu_linked_list_swap_contents(&a, &b);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4, 0, 1, 2}));
    EXPECT_EQ(Values(b), (std::vector<int>{5}));
}

TEST_F(LinkedListTest, DeepValidationFindsABrokenBackLink) {
    tazu_linked_list_push_back(&a, &records[0].node);
    tazu_linked_list_push_back(&a, &records[1].node);
    EXPECT_TRUE(tazu_linked_list_is_valid_deep(&a));
    // Only the inner back link is damaged; the links touching the sentinels stay intact. The
    // shallow check therefore still passes, and only the deep walk notices.
    records[1].node.prev = &records[1].node;
    EXPECT_TRUE(tazu_linked_list_is_valid(&a));
    EXPECT_FALSE(tazu_linked_list_is_valid_deep(&a));
    records[1].node.prev = &records[0].node;
}

TEST(LinkedListDeathTest, FrontOfAnEmptyListIsFatal) {
    tazu_linked_list list;
    tazu_linked_list_init(&list);
    // The second argument is matched against what the dying child process writes to stderr.
    EXPECT_DEATH(tazu_linked_list_pop_front(&list), "Fatal error condition occurred");
}

} // namespace
