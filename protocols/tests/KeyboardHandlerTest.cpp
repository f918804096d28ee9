#include "protocols/DEKeyHandler.h"
#include "protocols/FlagMasks.h"
#include "protocols/MacKeyCodes.h"
#include "protocols/MacOSScanCodeKeyboardHandler.h"
#include "protocols/UKKeyHandler.h"
#include "protocols/WindowsKeyboardAdapter.h"

#include "support/FakeKeyboardInputSource.h"
#include "support/FakeProtocolAdapter.h"

#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

namespace {

using namespace protocols;
using protocols::testsupport::FakeKeyboardInputSource;
using protocols::testsupport::FakeProtocolAdapter;
using Key = FakeProtocolAdapter::Key;

constexpr const char *kBritish = "com.apple.keylayout.British";
constexpr const char *kGerman = "com.apple.keylayout.German";

TEST(KeyHandlers, RemapTheKeysThatDifferBetweenTheMacAndTheWindowsLayout) {
    struct Case {
        const char *name;
        std::uint32_t scanCode;
        std::uint64_t flags;
        std::uint32_t british;
        std::uint32_t german;
    };
    const Case cases[] = {
        {"Tilde becomes the ISO key", 0x29, 0, 0x56, 0x56},
        {"the ISO key becomes Tilde", 0x56, 0, 0x29, 0x29},
        {"L with right Option held is Q on German", 0x26, FlagMasks::RightAlt, 0x26, 0x10},
        {"L with left Option held stays L", 0x26, FlagMasks::LeftAlt, 0x26, 0x26},
        {"L with a part of the right Option mask stays L", 0x26, 0x00040, 0x26, 0x26},
        {"L alone stays L", 0x26, 0, 0x26, 0x26},
        {"Tilde with right Option is still swapped", 0x29, FlagMasks::RightAlt, 0x56, 0x56},
        {"Q passes", 0x10, FlagMasks::RightAlt, 0x10, 0x10},
        {"Y and Z are not swapped here", 0x2C, 0, 0x2C, 0x2C},
    };
    UKKeyHandler british;
    DEKeyHandler german;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(british.remap(c.scanCode, c.flags), c.british);
        EXPECT_EQ(german.remap(c.scanCode, c.flags), c.german);
    }
    EXPECT_TRUE(british.isSupported(kBritish));
    EXPECT_FALSE(british.isSupported(kGerman));
    for (const char *id : {kGerman, "com.apple.keylayout.German-DIN-2137", "com.apple.keylayout.ABC-QWERTZ"}) {
        EXPECT_TRUE(german.isSupported(id)) << id;
    }
}

TEST(WindowsKeyboardAdapter, FollowsTheSelectedInputSource) {
    auto source = std::make_shared<FakeKeyboardInputSource>(kBritish);
    testing::internal::CaptureStdout();
    {
        WindowsKeyboardAdapter adapter(source);
        EXPECT_NE(std::dynamic_pointer_cast<UKKeyHandler>(adapter.currentKeyboardHandler()), nullptr);
        EXPECT_EQ(adapter.remapWindowsLayoutKey(0x29, 0), 0x56u);

        source->select(kGerman);
        EXPECT_NE(std::dynamic_pointer_cast<DEKeyHandler>(adapter.currentKeyboardHandler()), nullptr);
        EXPECT_EQ(adapter.remapWindowsLayoutKey(0x26, FlagMasks::RightAlt), 0x10u);

        source->select(std::nullopt);
        EXPECT_NE(std::dynamic_pointer_cast<DEKeyHandler>(adapter.currentKeyboardHandler()), nullptr)
            << "a notice without a selected source keeps the handler";

        source->select("com.apple.keylayout.US");
        EXPECT_EQ(adapter.currentKeyboardHandler(), nullptr);
        EXPECT_EQ(adapter.remapWindowsLayoutKey(0x29, 0), 0x29u) << "codes pass unchanged without a handler";
        EXPECT_EQ(source->handlerCount(), 1u);
    }
    EXPECT_EQ(source->handlerCount(), 0u) << "the adapter stops following the source when it goes";
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Current keyboard input language: com.apple.keylayout.British\n"
        "Current keyboard input language: com.apple.keylayout.German\n"
        "Current keyboard input language: com.apple.keylayout.US\n");

    WindowsKeyboardAdapter withoutSource(nullptr);
    EXPECT_EQ(withoutSource.currentKeyboardHandler(), nullptr);
    EXPECT_EQ(withoutSource.remapWindowsLayoutKey(0x56, 0), 0x56u);
}

class MacOSScanCodeKeyboardHandlerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeProtocolAdapter> adapter = std::make_shared<FakeProtocolAdapter>();
    std::shared_ptr<FakeKeyboardInputSource> source = std::make_shared<FakeKeyboardInputSource>();
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    MacOSScanCodeKeyboardHandler handler{adapter, source, platform::logging::Logger("test", log)};
};

TEST_F(MacOSScanCodeKeyboardHandlerTest, SendsEachKeyAsItsScanCodeWithItsExtendedFlag) {
    EXPECT_EQ(handler.protocolAdapter(), adapter);
    handler.sendMacKeyCodeDown(MacKeyCodes::Command, FlagMasks::LeftCommand);
    handler.sendMacKeyCodeDown(MacKeyCodes::A, FlagMasks::LeftCommand);
    handler.sendMacKeyCodeUp(MacKeyCodes::A, FlagMasks::LeftCommand);
    handler.sendMacKeyCodeUp(MacKeyCodes::Command, 0);
    handler.sendMacKeyCodeDown(MacKeyCodes::Keypad4, 0);
    handler.sendMacKeyCodeDown(MacKeyCodes::LeftArrow, 0);
    handler.sendMacKeyCodeDown(MacKeyCodes::Grave, 0);
    const std::vector<Key> want = {
        {0x5B, true, true},
        {0x1E, false, true},
        {0x1E, false, false},
        {0x5B, true, false},
        {0x4B, false, true},
        {0x4B, true, true},
        {0x29, false, true},
    };
    EXPECT_EQ(adapter->keys, want);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(MacOSScanCodeKeyboardHandlerTest, AppliesTheLayoutFixOfTheSelectedSource) {
    source->select(kGerman);
    handler.sendMacKeyCodeDown(MacKeyCodes::L, FlagMasks::RightAlt);
    handler.sendMacKeyCodeUp(MacKeyCodes::L, FlagMasks::RightAlt);
    handler.sendMacKeyCodeDown(MacKeyCodes::SectionSign, 0);
    source->select(kBritish);
    handler.sendMacKeyCodeDown(MacKeyCodes::L, FlagMasks::RightAlt);
    const std::vector<Key> want = {{0x10, false, true}, {0x10, false, false}, {0x29, false, true}, {0x26, false, true}};
    EXPECT_EQ(adapter->keys, want);
}

TEST_F(MacOSScanCodeKeyboardHandlerTest, SendsNothingForAKeyWithoutAnEntry) {
    handler.sendMacKeyCodeDown(MacKeyCodes::Function, 0);
    handler.sendMacKeyCodeUp(MacKeyCodes::VolumeUp, 0);
    EXPECT_TRUE(adapter->keys.empty());
    EXPECT_EQ(
        log->messages(platform::logging::Level::warning),
        (std::vector<std::string>{
            "Keycode: 63 does not exist, hence is not sent to protocol scanCodeDown",
            "Keycode: 72 does not exist, hence is not sent to protocol scanCodeUp"}));
}

} // namespace
