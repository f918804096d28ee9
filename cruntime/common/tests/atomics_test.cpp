/*
 * Checks that the atomic functions return and store the right values under each memory order, in
 * their plain forms and from several threads. The single-threaded tests chain operations on one
 * variable, so every expected value follows from the previous step. They show that each order is
 * accepted, not how threads see one another's writes.
 */
#include <tazu/common/atomics.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every operation runs with every entry, so loads also get release order and stores get acquire
// order, pairings that std::atomic does not permit.
const tazu_memory_order kOrders[] = {
    tazu_memory_order_relaxed,
    tazu_memory_order_acquire,
    tazu_memory_order_release,
    tazu_memory_order_acq_rel,
    tazu_memory_order_seq_cst,
};

TEST(Atomics, EveryOperationUnderEveryOrder) {
    for (tazu_memory_order order : kOrders) {
        SCOPED_TRACE(static_cast<int>(order));
        tazu_atomic_var var;
        tazu_atomic_init_int(&var, 5);
        EXPECT_EQ(tazu_atomic_load_int_explicit(&var, order), 5u);
        tazu_atomic_store_int_explicit(&var, 6, order);
        EXPECT_EQ(tazu_atomic_load_int(&var), 6u);
        // Exchange and the fetch operations return the value from before the change. The variable
        // goes 6, 7, 10, 8, 0x18, 0x18 and finally 0xE7.
        EXPECT_EQ(tazu_atomic_exchange_int_explicit(&var, 7, order), 6u);
        EXPECT_EQ(tazu_atomic_fetch_add_explicit(&var, 3, order), 7u);
        EXPECT_EQ(tazu_atomic_fetch_sub_explicit(&var, 2, order), 10u);
        EXPECT_EQ(tazu_atomic_fetch_or_explicit(&var, 0x10, order), 8u);
        EXPECT_EQ(tazu_atomic_fetch_and_explicit(&var, 0x18, order), 0x18u);
        EXPECT_EQ(tazu_atomic_fetch_xor_explicit(&var, 0xFF, order), 0x18u);
        EXPECT_EQ(tazu_atomic_load_int(&var), 0xE7u);

        // The first exchange fails and writes 0xE7 into expected, which lets the second succeed.
        // Storing 0xE7 again restores the starting point for the next failure order.
        for (tazu_memory_order failure : kOrders) {
            size_t expected = 1;
            EXPECT_FALSE(tazu_atomic_compare_exchange_int_explicit(&var, &expected, 2, order, failure));
            EXPECT_EQ(expected, 0xE7u) << "a failed exchange reports the current value";
            EXPECT_TRUE(tazu_atomic_compare_exchange_int_explicit(&var, &expected, 0xE7, order, failure));
        }

        int a = 0;
        int b = 0;
        tazu_atomic_var ptr;
        tazu_atomic_init_ptr(&ptr, &a);
        EXPECT_EQ(tazu_atomic_load_ptr_explicit(&ptr, order), &a);
        tazu_atomic_store_ptr_explicit(&ptr, &b, order);
        EXPECT_EQ(tazu_atomic_exchange_ptr_explicit(&ptr, &a, order), &b);
        void *expected = &b;
        // The variable holds the address of a, so this fails and updates expected, and the plain
        // form below then succeeds with it.
        EXPECT_FALSE(tazu_atomic_compare_exchange_ptr_explicit(&ptr, &expected, nullptr, order, order));
        EXPECT_EQ(expected, &a);
        EXPECT_TRUE(tazu_atomic_compare_exchange_ptr(&ptr, &expected, nullptr));
        EXPECT_EQ(tazu_atomic_load_ptr(&ptr), nullptr);
        tazu_atomic_thread_fence(order);
    }
}

TEST(Atomics, PlainFormsAndStaticInitialisers) {
    tazu_atomic_var var = TAZU_ATOMIC_VAR_INIT_INT(3);
    // The stored value runs 4, 3, 7, 6, 0, 9, while each call returns the one before.
    EXPECT_EQ(tazu_atomic_fetch_add(&var, 1), 3u);
    EXPECT_EQ(tazu_atomic_fetch_sub(&var, 1), 4u);
    EXPECT_EQ(tazu_atomic_fetch_or(&var, 4), 3u);
    EXPECT_EQ(tazu_atomic_fetch_and(&var, 6), 7u);
    EXPECT_EQ(tazu_atomic_fetch_xor(&var, 6), 6u);
    EXPECT_EQ(tazu_atomic_exchange_int(&var, 9), 0u);
    tazu_atomic_store_int(&var, 11);
    size_t expected = 11;
    EXPECT_TRUE(tazu_atomic_compare_exchange_int(&var, &expected, 12));
    EXPECT_EQ(tazu_atomic_load_int(&var), 12u);
    int target = 0;
    tazu_atomic_var ptr = TAZU_ATOMIC_VAR_INIT_PTR(&target);
    EXPECT_EQ(tazu_atomic_exchange_ptr(&ptr, nullptr), &target);
    tazu_atomic_store_ptr(&ptr, &target);
    EXPECT_EQ(tazu_atomic_load_ptr(&ptr), &target);
}

TEST(Atomics, ConcurrentIncrementsAreNotLost) {
    tazu_atomic_var counter;
    tazu_atomic_init_int(&counter, 0);
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                // Relaxed order is enough because only the atomicity of each addition matters. The
                // joins make all 4 * 20000 = 80000 additions visible to the final load.
                tazu_atomic_fetch_add_explicit(&counter, 1, tazu_memory_order_relaxed);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(tazu_atomic_load_int(&counter), static_cast<size_t>(kThreads * kIncrements));
}

TEST(AtomicsDeathTest, InvalidOrderAborts) {
    tazu_atomic_var var;
    tazu_atomic_init_int(&var, 0);
    // The value 1 is no valid order, and it must stop the process instead of being treated as some
    // other order.
    EXPECT_DEATH(tazu_atomic_load_int_explicit(&var, static_cast<tazu_memory_order>(1)), "invalid memory order");
}

} // namespace
