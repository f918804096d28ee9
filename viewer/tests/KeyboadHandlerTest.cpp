/*
 * Feeds hand-made key events and modifier words to a keyboard handler and compares the key traffic
 * it produces with exact strings. A fake keyboard collects sent keys as text, a fake adapter
 * collects pairs of lock-key states, and a recording manager collects the shortcuts handled
 * locally. Codes are macOS virtual key codes, where the left and right modifiers differ. State
 * builds up inside one handler, so the order of calls within a test is part of what is checked.
 */
#include "viewer/KeyboadHandler.h"

#include "support/FakeInputAdapter.h"
#include "support/RecordingViewerManager.h"

#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerUserSettings.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// These are the side-independent modifier bits. The literals in the tests add a low bit for the
// side: 0x20002 is Shift with the left key held, 0x20004 Shift with the right one.
constexpr std::uint32_t command = 0x100000;
constexpr std::uint32_t control = 0x40000;
constexpr std::uint32_t option = 0x80000;
constexpr std::uint32_t shift = 0x20000;
constexpr std::uint32_t capsLock = 0x10000;

ui::KeyEvent key(ui::KeyEvent::Type type, std::uint16_t code, std::uint32_t flags = 0) {
    ui::KeyEvent e;
    e.type = type;
    e.keyCode = code;
    e.modifierFlags = flags;
    return e;
}

class KeyboadHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager->configuration = ViewerConfiguration::createDefault();
        handler = KeyboadHandler::create(keyboard, manager, logger);
    }
    // The application object is shared by the whole process, so modifier flags set in one test
    // would otherwise reach the next.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    void down(std::uint16_t code, std::uint32_t flags = 0) {
        handler->onKeyDown(key(ui::KeyEvent::Type::keyDown, code, flags));
    }
    void up(std::uint16_t code, std::uint32_t flags = 0) {
        handler->onKeyUp(key(ui::KeyEvent::Type::keyUp, code, flags));
    }

    // Starts null and is filled through recordingLogger, so it must be declared before logger;
    // keyboard likewise needs adapter to exist first.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<FakeInputAdapter> adapter = std::make_shared<FakeInputAdapter>();
    std::shared_ptr<FakeMacKeyboard> keyboard = std::make_shared<FakeMacKeyboard>(adapter);
    std::shared_ptr<RecordingViewerManager> manager = std::make_shared<RecordingViewerManager>();
    std::shared_ptr<KeyboadHandler> handler;
};

TEST_F(KeyboadHandlerTest, ModifiersGoOutFromTheFlagsAloneOncePerPressAndRelease) {
    handler->flagsChanged(0x20002);           // left Shift
    handler->flagsChanged(0x20002 | 0x20004); // and right Shift: nothing again for the left one
    down(0, 0x20006);
    up(0, 0x20006);
    // The general Shift bit stays set because the right key is still down; the missing 0x2 bit is
    // what releases key 56.
    handler->flagsChanged(0x20004);
    handler->flagsChanged(0);
    EXPECT_EQ(
        keyboard->sent, (Strings{"down 56 0", "down 60 0", "down 0 131078", "up 0 131078", "up 56 0", "up 60 0"}));
    // Every flag change and key down synchronises the lock keys once; a key up never does.
    EXPECT_EQ(adapter->lockSyncs.size(), 5u);
}

TEST_F(KeyboadHandlerTest, CommandBecomesControlOfTheSameSideOnlyWhenTheUserAskedForIt) {
    handler->flagsChanged(0x100008);
    handler->flagsChanged(0);
    manager->configuration->viewerUserSettings->KeyboardCommandKeyAsControlKeySetting = true;
    handler->flagsChanged(0x100008);
    handler->flagsChanged(0);
    handler->flagsChanged(0x100010);
    // Key 62, pressed by the call before, must also be released here as the right key turns back
    // into Command, 54; otherwise the remote side would keep a Control that nobody holds.
    handler->flagsChanged(0x100018); // both held: the left one maps, the right stays Command
    EXPECT_EQ(
        keyboard->sent,
        (Strings{"down 55 0", "up 55 0", "down 59 0", "up 59 0", "down 62 0", "down 54 0", "down 59 0", "up 62 0"}));

    // Without a configuration the mapping counts as off, yet 59 is still released: releases follow
    // what was sent, not what the flags would map to now. The warning appears once for each of the
    // two flag changes.
    manager->configuration.reset();
    keyboard->sent.clear();
    handler->flagsChanged(0);
    handler->flagsChanged(0x100008);
    EXPECT_EQ(keyboard->sent, (Strings{"up 54 0", "up 59 0", "down 55 0"}));
    EXPECT_EQ(log->count(Level::warning, "isCmdToCtrlEnabled returned as false because viewerUserSettings is nil"), 2);
}

TEST_F(KeyboadHandlerTest, KeypadKeysAreNavigationKeysWhileNumLockIsOff) {
    // With Num Lock off a keypad code gets 256 added: 91 goes out as 347 and 65 as 321. Clear
    // itself and the main Return key, 36, keep their codes.
    down(91);
    up(91);
    down(65);
    down(71); // keypad Clear turns the recorded Num Lock on
    EXPECT_TRUE(handler->lockKeyStates().numLock);
    down(91);
    up(91);
    down(36);
    EXPECT_EQ(
        keyboard->sent,
        (Strings{"down 347 0", "up 347 0", "down 321 0", "down 71 0", "down 91 0", "up 91 0", "down 36 0"}));
}

TEST_F(KeyboadHandlerTest, CapsLockFollowsTheLocalFlagsAndTheRemoteReport) {
    down(0, capsLock);
    ASSERT_EQ(adapter->lockSyncs.size(), 1u);
    // In a recorded pair, first holds the state wanted now and second the one known before, so
    // equal halves mean that nothing has changed.
    EXPECT_TRUE(adapter->lockSyncs[0].first.capsLock);
    EXPECT_FALSE(adapter->lockSyncs[0].second.capsLock);
    down(0, capsLock);
    ASSERT_EQ(adapter->lockSyncs.size(), 2u) << "also when nothing changed";
    EXPECT_EQ(adapter->lockSyncs[1].first, adapter->lockSyncs[1].second);

    // The remote side reports Num Lock on from its own thread; the handler takes it on the main thread and
    // synchronises Caps Lock with the flags held now.
    ASSERT_TRUE(adapter->lockAction);
    ui::Application::shared().setCurrentModifierFlags(0);
    // The join blocks the main thread, so the action has to queue its work and return; the handler
    // acts on it when runMainUntil pumps the loop. The flags are set beforehand because they are
    // read at that moment.
    std::thread([action = adapter->lockAction] { action({true, true, false, false}); }).join();
    ASSERT_TRUE(platform::async::runMainUntil([&] { return adapter->lockSyncs.size() == 3; }, std::chrono::seconds(5)));
    EXPECT_TRUE(handler->lockKeyStates().numLock);
    EXPECT_FALSE(handler->lockKeyStates().capsLock);
    EXPECT_TRUE(adapter->lockSyncs[2].second.capsLock);
}

TEST_F(KeyboadHandlerTest, TwoLocalShortcutsAreKeptFromTheSession) {
    struct Case {
        const char *name;
        std::uint16_t code;
        std::uint32_t flags;
        Strings calls;
        Strings sent;
    };
    const Case kCases[] = {
        {"Command+Option+Return", 36, command | option, {"toggleFullscreenAllMonitors"}, {}},
        {"Control+Option+Return", 36, control | option, {"toggleFullscreenAllMonitors"}, {}},
        {"Control+Option+F12 stops the stream, keeps the session, asks nothing",
         111,
         control | option,
         {"confirmEndSession 0 1"},
         {}},
        {"Shift+Option+Return is a key", 36, shift | option, {}, {"down 36 655360"}},
        {"Command+Return is a key", 36, command, {}, {"down 36 1048576"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        manager->calls.clear();
        keyboard->sent.clear();
        down(c.code, c.flags);
        EXPECT_EQ(manager->calls, c.calls);
        EXPECT_EQ(keyboard->sent, c.sent);
    }
    manager->failFullscreen = true;
    keyboard->sent.clear();
    // A failed full-screen switch neither throws out of the key handler nor turns the shortcut
    // back into a key for the session.
    EXPECT_NO_THROW(down(36, command | option));
    EXPECT_TRUE(keyboard->sent.empty());
}

TEST_F(KeyboadHandlerTest, FocusReleasesEveryModifierAndSynchronisesOnce) {
    handler->flagsChanged(0x20002 | 0x40001);
    keyboard->sent.clear();
    adapter->lockSyncs.clear();
    ui::Application::shared().setCurrentModifierFlags(capsLock);
    // Releases go out for all eight modifiers whatever was recorded, the four left ones first.
    handler->onGotFocusEvent();
    EXPECT_EQ(
        keyboard->sent,
        (Strings{"up 58 0", "up 59 0", "up 56 0", "up 55 0", "up 61 0", "up 62 0", "up 60 0", "up 54 0"}));
    ASSERT_EQ(adapter->lockSyncs.size(), 1u);
    EXPECT_TRUE(adapter->lockSyncs[0].first.capsLock);
    // Still marked pressed: the next flag change without them releases them again.
    keyboard->sent.clear();
    handler->flagsChanged(0);
    EXPECT_EQ(keyboard->sent, (Strings{"up 56 0", "up 59 0"}));

    handler->flagsChanged(0x80020);
    keyboard->sent.clear();
    // Unlike onGotFocusEvent, this releases just the modifiers recorded as pressed and clears the
    // record, so the second call sends nothing.
    handler->upressModifierOnFocus();
    handler->upressModifierOnFocus();
    EXPECT_EQ(keyboard->sent, (Strings{"up 58 0"}));
}

TEST_F(KeyboadHandlerTest, CtrlAltDeleteIsThreePressesAndThreeReleasesWithoutALockSync) {
    handler->sendCtrlAltDelete();
    EXPECT_EQ(keyboard->sent, (Strings{"down 58 0", "down 59 0", "down 117 0", "up 58 0", "up 59 0", "up 117 0"}));
    EXPECT_TRUE(adapter->lockSyncs.empty());
}

} // namespace
