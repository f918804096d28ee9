/*
 * Checks what a back end hears from the model, by installing one that writes each call as a line
 * of text into a journal. The fixture, the back end and its peers share that journal, so a test
 * can compare the order of calls across all of them. One test follows a window from its first
 * showing through later changes, another walks the property names, and the last runs a delegate's
 * answers to a request to end. The application is a single shared object, so the fixture sets it
 * up and resets it around each test.
 */
#include "platform/ui/Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::ui;

// Shared by pointer because the back end and the peers belong to the application and its windows,
// while the test goes on reading the entries.
struct Journal {
    std::vector<std::string> entries;
};

class RecordingPeer final : public WindowPeer {
public:
    explicit RecordingPeer(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void windowChanged(Property property) override {
        journal_->entries.push_back("window " + std::string(propertyName(property)));
    }
    void viewChanged(View &view, Property property) override {
        // An entry is the view's identifier, a space and the property name. A view without an
        // identifier leaves an entry that begins with the space.
        journal_->entries.push_back(view.identifier() + " " + std::string(propertyName(property)));
    }

private:
    std::shared_ptr<Journal> journal_;
};

class RecordingBackend final : public Backend {
public:
    explicit RecordingBackend(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &window) override {
        // The identifier is read when the peer is made, so a test has to set it before it shows
        // the window.
        journal_->entries.push_back("peer for " + window.identifier());
        return std::make_unique<RecordingPeer>(journal_);
    }
    // The calls that these tests do not look at return fixed values and leave no entry, which
    // keeps the expected journals short.
    int runModalAlert(Alert &) override { return 0; }
    void terminate() override { journal_->entries.emplace_back("terminate"); }
    void modalSessionChanged(Window *) override {}
    bool openUrl(std::string_view) override { return false; }

private:
    std::shared_ptr<Journal> journal_;
};

class BackendTest : public ::testing::Test {
protected:
    // The journal already exists here, since members are initialised before SetUp runs. The test
    // keeps its own reference, so it can read entries after the back end is gone.
    void SetUp() override { Application::shared().setBackend(std::make_unique<RecordingBackend>(journal)); }
    void TearDown() override { Application::shared().resetForTesting(); }
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(BackendTest, APeerIsMadeWhenTheWindowIsFirstShownAndHearsEveryChangeAfter) {
    auto window = std::make_shared<Window>();
    window->setIdentifier("main");
    auto label = TextField::label("before");
    label->setIdentifier("label");
    window->contentView()->addSubview(label);
    label->setStringValue("still unseen");
    // The label has changed by now, but with no peer there is nobody to tell. Setting the back end
    // alone already ends the headless state.
    EXPECT_TRUE(journal->entries.empty()) << "nothing is rendered before the window is shown";
    EXPECT_FALSE(Application::shared().isHeadless());

    window->makeKeyAndOrderFront();
    // The second call must not make another peer, which the count of 1 below checks.
    window->makeKeyAndOrderFront();
    ASSERT_FALSE(journal->entries.empty());
    EXPECT_EQ(journal->entries.front(), "peer for main");
    EXPECT_EQ(std::count(journal->entries.begin(), journal->entries.end(), "peer for main"), 1);

    // Drops the entries of the first showing, so that the comparison below holds just the changes
    // that follow.
    journal->entries.clear();
    label->setStringValue("after");
    label->setStringValue("after"); // unchanged: nothing to tell
    label->setHidden(true);
    // Removal is reported by the superview as a change of its subviews, not by the label. After it
    // the label has no window, so its next text reaches no peer.
    label->removeFromSuperview();
    label->setStringValue("gone from the window");
    window->setTitle("Title");
    // Six calls on the label and the window leave four entries: the repeated text and the text set
    // after the removal are missing. The third belongs to the content view, which was given no
    // identifier.
    EXPECT_EQ(journal->entries, (std::vector<std::string>{"label text", "label hidden", " subviews", "window title"}));

    Application::shared().terminate();
    EXPECT_EQ(journal->entries.back(), "terminate");
    EXPECT_EQ(Application::shared().terminationRequests(), 1);
}

// The journals of back ends and tests read the names: each property has one of its own.
TEST(PropertyTest, EachPropertyHasANameOfItsOwn) {
    std::set<std::string_view> names;
    // The loop runs from 0 up to this value, so it covers the whole enumeration only while visible
    // is its last member and the values have no gaps.
    const int last = static_cast<int>(Property::visible);
    for (int value = 0; value <= last; ++value) {
        const std::string_view name = propertyName(static_cast<Property>(value));
        EXPECT_FALSE(name.empty()) << value;
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
    EXPECT_EQ(propertyName(Property::accessibilityLabel), "accessibilityLabel");
    EXPECT_EQ(propertyName(Property::visible), "visible");
}

} // namespace

namespace {

// The delegate decides a request to end: "now" ends at once, "later" keeps the main loop running until its reply,
// which ends the program or keeps it; requests meanwhile add nothing.
TEST_F(BackendTest, TheDelegatesAnswerDecidesWhenTheProgramEnds) {
    // Answers with the reply it was given and notes both calls, so the journal shows whether the
    // question came before the notice and the back end's terminate.
    struct Deciding final : ApplicationDelegate {
        TerminateReply reply = TerminateReply::now;
        std::shared_ptr<Journal> journal;
        TerminateReply applicationShouldTerminate() override {
            journal->entries.emplace_back("should terminate");
            return reply;
        }
        void applicationWillTerminate() override { journal->entries.emplace_back("will terminate"); }
    };
    struct Case {
        const char *name;
        TerminateReply reply;
        std::optional<bool> later; // the reply to "later", none for no reply
        // What a single request leaves in the journal, with any reply included; the loop works out
        // the effect of the second request.
        std::vector<std::string> want;
    };
    const Case kCases[] = {
        {"now", TerminateReply::now, std::nullopt, {"should terminate", "will terminate", "terminate"}},
        {"cancel", TerminateReply::cancel, std::nullopt, {"should terminate"}},
        {"later, then yes", TerminateReply::later, true, {"should terminate", "will terminate", "terminate"}},
        {"later, then no", TerminateReply::later, false, {"should terminate"}},
        {"later, no reply yet", TerminateReply::later, std::nullopt, {"should terminate"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        journal->entries.clear();
        // Held by the test for the whole round, so the delegate is there whatever the application
        // keeps of it.
        auto delegate = std::make_shared<Deciding>();
        delegate->reply = c.reply;
        delegate->journal = journal;
        Application::shared().setDelegate(delegate);
        Application::shared().terminate();
        EXPECT_EQ(Application::shared().isTerminationPending(), c.reply == TerminateReply::later);
        // This request is made in each case. With "now" the whole sequence runs again and gives
        // six entries, with "cancel" the question is put twice, and with "later" nothing is added.
        Application::shared().terminate(); // a second request while "later" stands adds nothing
        if (c.later) {
            Application::shared().replyToApplicationShouldTerminate(*c.later);
            // Were this second reply accepted, "later, then no" would end the program after all
            // and "later, then yes" would end it twice; the journal would show either.
            Application::shared().replyToApplicationShouldTerminate(true); // no "later" stands any more
        }
        std::vector<std::string> want = c.want;
        if (c.reply != TerminateReply::later) {
            // Not pending: the second request asks again.
            want.insert(want.end(), c.want.begin(), c.want.end());
        }
        EXPECT_EQ(journal->entries, want);
        // SetUp and TearDown run once around the whole loop, so each round restores the
        // application itself and then needs a new back end.
        Application::shared().resetForTesting();
        Application::shared().setBackend(std::make_unique<RecordingBackend>(journal));
    }
}

} // namespace
