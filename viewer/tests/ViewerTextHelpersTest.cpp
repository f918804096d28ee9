#include "viewer/ViewerTextHelpers.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
namespace ui = platform::ui;

TEST(TruncatingMiddle, KeepsShortTextsAndCutsLongOnesBetweenCharacters) {
    struct Case {
        const char *name;
        std::string in;
        std::size_t maxLength;
        std::string want;
    };
    const Case cases[] = {
        {"20 of 20 stays", "abcdefghijklmnopqrst", 20, "abcdefghijklmnopqrst"},
        {"21 of 20 becomes 9, ellipsis, 9", "abcdefghijklmnopqrstu", 20, "abcdefghi\u2026mnopqrstu"},
        {"two-byte characters count once",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         20,
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9"},
        {"cuts next to four-byte characters without splitting them",
         "\U0001F600bcdefghi\U0001F601klmnopqrs\U0001F602u",
         20,
         "\U0001F600bcdefghi\u2026mnopqrs\U0001F602u"},
        {"the smallest length leaves the ellipsis", "abc", 2, "\u2026"},
        {"empty", "", 20, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncatingMiddle(c.in, c.maxLength), c.want);
    }
    std::string cut = truncatingMiddle("abcdefghijklmnopqrstu", 20);
    EXPECT_EQ(cut.size(), 18u + 3u) << "19 characters: the ellipsis is three bytes";
}

TEST(TextHelpers, BlankAndCaseTestsUseUnicodeRules) {
    EXPECT_TRUE(isNilOrBlank(std::nullopt));
    EXPECT_TRUE(isNilOrBlank(std::string(" \t\n\u2028")));
    EXPECT_FALSE(isNilOrBlank(std::string(" a ")));
    EXPECT_TRUE(isEmptyOrWhitespace("\u00a0"));
    EXPECT_EQ(trimmingWhitespace("\n name \u3000"), "name");
    EXPECT_TRUE(equalsIgnoringCase("Stra\u00dfe", "STRASSE"));
}

TEST(TextFieldKeyEquivalents, OnlyExactlyCommandOrCommandShiftSelectAnAction) {
    struct Case {
        const char *name;
        ui::KeyEvent::Type type;
        std::uint32_t flags;
        const char *characters;
        std::optional<std::string> want;
    };
    const std::uint32_t cmd = ui::modifierCommand;
    const std::uint32_t low = 0x0108; // device-dependent bits below 16 do not count
    const Case cases[] = {
        {"Command-X", ui::KeyEvent::Type::keyDown, cmd, "x", "cut:"},
        {"Command-C", ui::KeyEvent::Type::keyDown, cmd | low, "c", "copy:"},
        {"Command-V", ui::KeyEvent::Type::keyDown, cmd, "V", "paste:"},
        {"Command-Z", ui::KeyEvent::Type::keyDown, cmd, "z", "undo:"},
        {"Command-A", ui::KeyEvent::Type::keyDown, cmd, "a", "selectAll:"},
        {"Command-Shift-Z", ui::KeyEvent::Type::keyDown, cmd | ui::modifierShift, "z", "redo:"},
        {"Command-Shift-C", ui::KeyEvent::Type::keyDown, cmd | ui::modifierShift, "c", std::nullopt},
        {"Command-C with Caps Lock", ui::KeyEvent::Type::keyDown, cmd | ui::modifierCapsLock, "c", std::nullopt},
        {"Command-Option-C", ui::KeyEvent::Type::keyDown, cmd | ui::modifierOption, "c", std::nullopt},
        {"Control-C", ui::KeyEvent::Type::keyDown, ui::modifierControl, "c", std::nullopt},
        {"Command-Q", ui::KeyEvent::Type::keyDown, cmd, "q", std::nullopt},
        {"Command-C released", ui::KeyEvent::Type::keyUp, cmd, "c", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui::KeyEvent e;
        e.type = c.type;
        e.modifierFlags = c.flags;
        e.characters = c.characters;
        EXPECT_EQ(textFieldKeyEquivalentAction(e), c.want);
    }
}

TEST(TextFieldKeyEquivalents, ActOnTheFieldWithTheFocusWhicheverFieldIsAskedFirst) {
    installTextFieldKeyEquivalents();
    auto &pasteboard = ui::Pasteboard::general();
    pasteboard.clearContents();
    auto window = std::make_shared<ui::Window>();
    auto asked = std::make_shared<ui::TextField>();
    auto focused = std::make_shared<ui::TextField>();
    window->contentView()->addSubview(asked);
    window->contentView()->addSubview(focused);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(asked->userType("first"));
    ASSERT_TRUE(focused->userType("second"));
    const auto command = [&](const char *characters, std::uint32_t more = 0) {
        ui::KeyEvent e;
        e.characters = characters;
        e.modifierFlags = ui::modifierCommand | more;
        return window->sendKeyEvent(e);
    };
    EXPECT_TRUE(command("c")) << "no field has the focus: the key is left to the window";
    EXPECT_FALSE(pasteboard.string());

    window->makeFirstResponder(focused);
    EXPECT_FALSE(command("a"));
    EXPECT_FALSE(command("c"));
    EXPECT_EQ(pasteboard.string(), "second");
    EXPECT_FALSE(command("x"));
    EXPECT_EQ(focused->stringValue(), "");
    EXPECT_FALSE(command("z"));
    EXPECT_EQ(focused->stringValue(), "second");
    EXPECT_FALSE(command("Z", ui::modifierShift));
    EXPECT_EQ(focused->stringValue(), "");
    EXPECT_FALSE(command("v"));
    EXPECT_FALSE(command("v"));
    EXPECT_EQ(focused->stringValue(), "secondsecond");
    EXPECT_EQ(asked->stringValue(), "first");

    // Caps Lock or Option with Command is the toolkit's: nothing is copied.
    window->makeFirstResponder(asked);
    EXPECT_FALSE(command("a"));
    (void)command("c", ui::modifierCapsLock);
    (void)command("c", ui::modifierOption);
    EXPECT_EQ(pasteboard.string(), "second");
    EXPECT_FALSE(command("c"));
    EXPECT_EQ(pasteboard.string(), "first");

    ui::TextField::setKeyEquivalentHandler(nullptr);
    ui::Application::shared().resetForTesting();
}

} // namespace
