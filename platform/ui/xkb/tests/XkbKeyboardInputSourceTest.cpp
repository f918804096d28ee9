#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui::xkb;

TEST(XkbKeyboardInputSource, NamesLayoutsWithTheIdentifiersTheHandlersKnow) {
    struct Case {
        const char *layout;
        const char *variant;
        const char *want;
    };
    const Case cases[] = {
        {"gb", "", "com.apple.keylayout.British"},
        {"gb", "extd", "com.apple.keylayout.British"},
        {"de", "", "com.apple.keylayout.German"},
        {"de", "nodeadkeys", "com.apple.keylayout.German"},
        {"us", "", "com.apple.keylayout.US"},
        {"fr", "", "org.freedesktop.xkb.fr"},
        {"fr", "bepo", "org.freedesktop.xkb.fr.bepo"},
        {"GB", "", "org.freedesktop.xkb.GB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "(" + c.variant + ")");
        EXPECT_EQ(inputSourceIdForLayout(c.layout, c.variant), c.want);
    }
}

TEST(XkbKeyboardInputSource, ReportsNoSourceWithoutADisplay) {
    // A name without the ':' before a display number cannot name a display at all: the X library refuses it
    // before any socket or name lookup, so no server on this machine, whatever its number, can answer.
    auto source = openKeyboardInputSource("no-display-here");
    EXPECT_EQ(source->selectedInputSourceId(), std::nullopt);
    int calls = 0;
    auto id = source->addChangeHandler([&] { ++calls; });
    source->removeChangeHandler(id);
    EXPECT_EQ(calls, 0);
}

} // namespace
