// Actions along the responder chain and the edit actions of the headless model's text fields.
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

// A view that carries out the actions it was given and notes every one it was asked.
class Responder final : public View {
public:
    // The list is taken by value and moved into place, so the responder keeps its own copy of the
    // names.
    explicit Responder(std::vector<std::string> takes) : takes_(std::move(takes)) {}
    bool tryToPerform(std::string_view action, View *) override {
        // Noted before the answer is worked out, so a refused action shows up in asked as well;
        // the tests read the order of the walk from it.
        asked.emplace_back(action);
        return std::find(takes_.begin(), takes_.end(), action) != takes_.end();
    }
    std::vector<std::string> asked;

private:
    std::vector<std::string> takes_;
};

// Leaves the event's type at its default; a test that wants a key-up changes it on the result.
KeyEvent keyDown(const char *characters, std::uint32_t flags = modifierCommand) {
    KeyEvent e;
    e.characters = characters;
    e.modifierFlags = flags;
    return e;
}

class EditActionsTest : public ::testing::Test {
protected:
    // Leaves the window key but without a first responder, so each test picks its own. The
    // pasteboard is shared by the whole process and is emptied so that no text comes over from an
    // earlier test.
    void SetUp() override {
        window->contentView()->addSubview(first);
        window->contentView()->addSubview(second);
        window->makeKeyAndOrderFront();
        Pasteboard::general().clearContents();
    }
    void TearDown() override {
        // The handler is static and may hold references to a test's locals, so it must be gone
        // before the next test runs.
        TextField::setKeyEquivalentHandler(nullptr);
        Application::shared().resetForTesting();
    }
    // The user's typing, then a selection of [from, from + length).
    static void typeAndSelect(TextField &field, const std::string &text, std::size_t from, std::size_t length) {
        // Goes through userType() and not setStringValue(), because only typed text leaves
        // something to undo. A failed ASSERT here leaves this helper only, and the calling test
        // runs on.
        ASSERT_TRUE(field.userType(text));
        field.setSelectedRange({from, length});
    }
    // No target, and the first field as sender: its window decides where the walk starts,
    // whichever window is key.
    bool send(const char *action) { return Application::shared().sendAction(action, nullptr, first.get()); }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{{0, 0}, {400, 300}});
    std::shared_ptr<TextField> first = std::make_shared<TextField>(Rect{{10, 10}, {200, 24}});
    std::shared_ptr<TextField> second = std::make_shared<TextField>(Rect{{10, 50}, {200, 24}});
};

TEST_F(EditActionsTest, AnActionWithoutTargetWalksFromTheFirstResponderUpItsSuperviews) {
    auto outer = std::make_shared<Responder>(std::vector<std::string>{"paste:"});
    auto inner = std::make_shared<Responder>(std::vector<std::string>{"copy:"});
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    auto &app = Application::shared();

    EXPECT_FALSE(send("copy:")) << "no first responder, nobody to ask";
    window->makeFirstResponder(inner);
    EXPECT_TRUE(send("copy:"));
    EXPECT_TRUE(send("paste:")) << "the superview carries out what its subview does not";
    EXPECT_FALSE(send("undo:"));
    // The inner view is asked all three, but "copy:" stops there, so the outer one hears only of
    // the two that the inner refused.
    EXPECT_EQ(inner->asked, (std::vector<std::string>{"copy:", "paste:", "undo:"}));
    EXPECT_EQ(outer->asked, (std::vector<std::string>{"paste:", "undo:"}));
    // An explicit target alone is asked.
    EXPECT_FALSE(app.sendAction("paste:", inner.get(), nullptr));
    // Still the two from before: the outer view would have taken "paste:", but the walk does not
    // go on from an explicit target.
    EXPECT_EQ(outer->asked.size(), 2u);
    // A first responder that left the window is no start.
    inner->removeFromSuperview();
    EXPECT_FALSE(send("copy:"));
    // The sender's window is asked while another is key; without a sender, the key window.
    window->makeFirstResponder(outer);
    auto other = std::make_shared<Window>();
    // The new window has no first responder, so the same action succeeds by way of the sender's
    // window and fails by way of the key window.
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(send("paste:"));
    EXPECT_FALSE(app.sendAction("paste:", nullptr, nullptr));
}

TEST_F(EditActionsTest, CutCopyPasteSelectAllUndoAndRedoEditTheFocusedField) {
    int changes = 0;
    second->setOnTextChange([&](TextField &) { ++changes; });
    typeAndSelect(*first, "hello world", 0, 5);
    window->makeFirstResponder(first);
    ASSERT_TRUE(send("cut:"));
    EXPECT_EQ(first->stringValue(), " world");
    EXPECT_EQ(Pasteboard::general().string(), "hello");
    ASSERT_TRUE(send("selectAll:"));
    // Cutting the five characters of "hello" leaves " world", which is six long with its leading
    // space.
    EXPECT_EQ(first->selectedRange(), (TextField::Range{0, 6}));
    ASSERT_TRUE(send("copy:"));
    EXPECT_EQ(Pasteboard::general().string(), " world");

    // Pasted into the other field over its selection, which the user then undoes and redoes.
    typeAndSelect(*second, "say 42!", 4, 2);
    // Drops what the typing above has counted, so that the 3 expected below stands for the paste,
    // the undo and the redo.
    changes = 0;
    window->makeFirstResponder(second);
    ASSERT_TRUE(send("paste:"));
    EXPECT_EQ(second->stringValue(), "say  world!");
    // The six characters of " world" replace the "42" at 4, so the caret lands at 4 + 6 = 10.
    EXPECT_EQ(second->selectedRange(), (TextField::Range{10, 0})) << "the caret after the pasted text";
    ASSERT_TRUE(send("undo:"));
    EXPECT_EQ(second->stringValue(), "say 42!");
    // Undo brings back the selection along with the text.
    EXPECT_EQ(second->selectedRange(), (TextField::Range{4, 2}));
    ASSERT_TRUE(send("redo:"));
    EXPECT_EQ(second->stringValue(), "say  world!");
    EXPECT_EQ(changes, 3) << "every edit reported as typing is";
    // The first undo takes back the redone paste, the second the whole typed text, which counts as
    // one step.
    ASSERT_TRUE(send("undo:"));
    ASSERT_TRUE(send("undo:"));
    EXPECT_EQ(second->stringValue(), "") << "back to before the user's typing";
    EXPECT_TRUE(send("undo:")) << "nothing left to undo is no failure";
    second->setStringValue("set by the program");
    ASSERT_TRUE(send("undo:"));
    EXPECT_EQ(second->stringValue(), "set by the program") << "the program's text forgets the user's edits";
    // A secure field keeps no earlier text to bring back.
    second->setSecure(true);
    ASSERT_TRUE(second->userType("first secret"));
    // Each userType() replaces the whole text, so an undo that worked would show "first secret"
    // again. The action is still taken, it just changes nothing.
    ASSERT_TRUE(second->userType("second secret"));
    ASSERT_TRUE(send("undo:"));
    EXPECT_EQ(second->stringValue(), "second secret");
}

TEST_F(EditActionsTest, FieldsThatMayNotTakeAnEditRefuseItAndTheNextResponderIsAsked) {
    struct Case {
        const char *name;
        const char *action;
        bool editable;
        bool selectable;
        bool enabled;
        bool secure;
    };
    // The first five rows each hold a setting that rules the action out; the last has no
    // restriction, and it is the action itself that is unknown.
    const Case cases[] = {
        {"cut in a secure field", "cut:", true, true, true, true},
        {"copy in a secure field", "copy:", true, true, true, true},
        {"paste in a disabled field", "paste:", true, true, false, false},
        {"undo in a label", "undo:", false, true, true, false},
        {"copy in a label that is not selectable", "copy:", false, false, true, false},
        {"an action no field has", "print:", true, true, true, false},
    };
    auto container = std::make_shared<Responder>(std::vector<std::string>{});
    window->contentView()->addSubview(container);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto field = std::make_shared<TextField>();
        container->addSubview(field);
        // Typed and selected before the restrictions are set, so cut and copy have text to take
        // and undo has an edit to take back; a refusal is then not just a lack of anything to do.
        typeAndSelect(*field, "secret", 0, 6);
        field->setEditable(c.editable);
        field->setSelectable(c.selectable);
        field->setEnabled(c.enabled);
        field->setSecure(c.secure);
        // A known text shows both a cut or copy that wrote to the pasteboard and a paste that
        // inserted from it.
        Pasteboard::general().setString("before");
        window->makeFirstResponder(field);
        container->asked.clear();
        EXPECT_FALSE(send(c.action));
        // The container is the field's superview and refuses everything: it is asked exactly once,
        // and send() reports failure.
        EXPECT_EQ(container->asked, std::vector<std::string>{c.action});
        EXPECT_EQ(field->stringValue(), "secret");
        EXPECT_EQ(Pasteboard::general().string(), "before");
        field->removeFromSuperview();
    }
    // A selection past the text or inside a character is narrowed to whole characters.
    first->setStringValue("h\u00e9!");
    // Ranges count UTF-8 bytes: h is byte 0, the accented letter bytes 1 and 2, the exclamation
    // mark byte 3. Offset 2 falls inside the letter, so the start moves back to 1, and the end is
    // cut to 4, which gives {1, 3}.
    first->setSelectedRange({2, 100});
    EXPECT_EQ(first->selectedRange(), (TextField::Range{1, 3}));
}

TEST_F(EditActionsTest, KeyDownsAreOfferedToEveryShownFieldBeforeTheFirstResponder) {
    auto responder = std::make_shared<Responder>(std::vector<std::string>{});
    window->contentView()->addSubview(responder);
    window->makeFirstResponder(responder);
    std::vector<TextField *> asked;
    // Takes "c" and declines every other key; asked records the fields in the order they were
    // offered the event.
    TextField::setKeyEquivalentHandler([&](TextField &field, const KeyEvent &event) {
        asked.push_back(&field);
        return event.characters == "c";
    });
    second->setHidden(true);
    EXPECT_FALSE(window->sendKeyEvent(keyDown("c"))) << "taken as a key equivalent";
    EXPECT_EQ(asked, std::vector<TextField *>{first.get()});

    // A key no field takes goes on to the first responder; key-ups and keys a monitor keeps are never offered.
    second->setHidden(false);
    asked.clear();
    EXPECT_FALSE(window->sendKeyEvent(keyDown("q")));
    // Both fields decline "q", so the offer passes through them in the order they were added to
    // the window.
    EXPECT_EQ(asked, (std::vector<TextField *>{first.get(), second.get()}));
    asked.clear();
    KeyEvent up = keyDown("c");
    up.type = KeyEvent::Type::keyUp;
    (void)window->sendKeyEvent(up);
    auto monitor =
        Application::shared().addLocalKeyMonitor(keyEventMaskKeyDown, [](const KeyEvent &, Window &) { return false; });
    EXPECT_FALSE(window->sendKeyEvent(keyDown("c")));
    // Covers the key-up and the monitored key-down together, as asked was last cleared before
    // both.
    EXPECT_TRUE(asked.empty());
}

} // namespace
