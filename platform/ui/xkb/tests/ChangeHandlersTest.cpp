/*
 * Runs handlers that change their own list while callAll() walks it: one removes itself, one
 * removes a later handler and one destroys the list. The digits in the string record which
 * handlers ran and in what order.
 */
#include "ChangeHandlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::ui::xkb::ChangeHandlers;

TEST(ChangeHandlers, CallsInOrderWhileHandlersRemoveThemselvesOthersOrTheirOwner) {
    auto handlers = std::make_unique<ChangeHandlers>();
    std::string calls;
    std::uint64_t second = 0;
    std::uint64_t fourth = 0;
    std::uint64_t first = handlers->add([&] {
        calls += '1';
        handlers->remove(first);
    });
    second = handlers->add([&] {
        calls += '2';
        handlers->remove(fourth);
    });
    (void)handlers->add([&] { calls += '3'; });
    fourth = handlers->add([&] { calls += '4'; });
    handlers->callAll();
    EXPECT_EQ(calls, "123");
    // The second pass adds only "23": 1 removed itself and 4 was removed by 2 before its turn.
    // Here 2 removes an id that is already gone, which must do nothing.
    handlers->callAll();
    EXPECT_EQ(calls, "12323");

    // A handler that drops the source holding the list: the others are not called, nothing freed is touched.
    handlers->remove(second);
    (void)handlers->add([&] {
        calls += '5';
        handlers.reset();
    });
    (void)handlers->add([&] { calls += '6'; });
    calls.clear();
    handlers->callAll();
    EXPECT_EQ(calls, "35");
    EXPECT_EQ(handlers, nullptr);
}

} // namespace
