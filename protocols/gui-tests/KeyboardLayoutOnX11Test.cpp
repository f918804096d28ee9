#include "protocols/FlagMasks.h"
#include "protocols/MacKeyCodes.h"
#include "protocols/MacOSScanCodeKeyboardHandler.h"

#include "HandlerInUse.h"
#include "support/FakeProtocolAdapter.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace protocols;
using namespace std::chrono_literals;

using guitests::Current;
using guitests::currentHandler;

// The display's layout is switched as a user would, with setxkbmap; the handler learns of it only through the
// display's own notice, read on the main context.
TEST(KeyboardLayoutOnX11, TheHandlerFollowsTheLayoutSetOnTheDisplay) {
    auto source = platform::ui::xkb::systemKeyboardInputSource();
    ASSERT_TRUE(source->selectedInputSourceId().has_value())
        << "no X11 display: run under platform/testing/run-xvfb.sh";
    auto adapter = std::make_shared<testsupport::FakeProtocolAdapter>();
    MacOSScanCodeKeyboardHandler handler(adapter);

    struct Step {
        const char *layout;
        const char *id;
        Current handler;
        // What the key left of 1 (Grave) and right Option with L are sent as.
        std::uint32_t grave;
        std::uint32_t rightAltL;
    };
    const Step steps[] = {
        {"gb", "com.apple.keylayout.British", Current::british, 0x56, 0x26},
        {"de", "com.apple.keylayout.German", Current::german, 0x56, 0x10},
        {"us", "com.apple.keylayout.US", Current::none, 0x29, 0x26},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.layout);
        const std::string command = std::string(QUORVEL_SETXKBMAP) + " -layout " + step.layout;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] { return source->selectedInputSourceId() == step.id && currentHandler(handler) == step.handler; }, 10s))
            << "selected: " << source->selectedInputSourceId().value_or("(none)");
        adapter->keys.clear();
        handler.sendMacKeyCodeDown(MacKeyCodes::Grave, 0);
        handler.sendMacKeyCodeDown(MacKeyCodes::L, FlagMasks::RightAlt);
        ASSERT_EQ(adapter->keys.size(), 2u);
        EXPECT_EQ(adapter->keys[0].scanCode, step.grave);
        EXPECT_EQ(adapter->keys[1].scanCode, step.rightAltL);
    }
}

} // namespace
