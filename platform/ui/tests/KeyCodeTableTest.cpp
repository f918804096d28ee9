/*
 * Checks the key code table both ways: its rows go into sets, which show up any duplicate code,
 * and the set of evdev codes then tells a sweep over the 16-bit range which lookups must find
 * nothing.
 */
#include "platform/ui/KeyCodeTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::ui::KeyCodeTable;

TEST(KeyCodeTable, FindsEachRowByItsEvdevCodeAndNothingElse) {
    std::set<std::uint16_t> evdevCodes;
    std::set<std::uint16_t> macKeyCodes;
    for (const auto &row : KeyCodeTable::rows()) {
        SCOPED_TRACE(row.evdevCode);
        EXPECT_TRUE(evdevCodes.insert(row.evdevCode).second) << "one row per key";
        EXPECT_TRUE(macKeyCodes.insert(row.macKeyCode).second) << "two keys with one Mac key code";
        EXPECT_EQ(KeyCodeTable::find(row.evdevCode), row);
        EXPECT_EQ(KeyCodeTable::macKeyCode(row.evdevCode), row.macKeyCode);
    }
    // The counter is wider than the codes: a 16-bit one would wrap after 0xFFFF and never end the
    // loop.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (evdevCodes.count(static_cast<std::uint16_t>(code)) == 0) {
            ASSERT_EQ(KeyCodeTable::find(static_cast<std::uint16_t>(code)), std::nullopt) << code;
        }
    }
    // KEY_BACKSPACE is the Mac Delete key, KEY_LEFTMETA the Command key.
    EXPECT_EQ(KeyCodeTable::macKeyCode(14), 51);
    EXPECT_EQ(KeyCodeTable::macKeyCode(125), 55);
}

} // namespace
