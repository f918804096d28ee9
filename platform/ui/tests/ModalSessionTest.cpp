#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "platform/async/MainExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

// Runs |job| from the main context: in the nested loop of the session that runs when it comes up.
void inSession(std::function<void()> job) {
    platform::async::MainExecutor::shared().post(std::move(job));
}

// Notes the back end's part of each session: its begin and end as the innermost window, and the end of the program.
class SessionBackend final : public Backend {
public:
    explicit SessionBackend(std::shared_ptr<std::vector<std::string>> notes) : notes_(std::move(notes)) {}
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &) override { return nullptr; }
    int runModalAlert(Alert &) override { return 0; }
    void terminate() override { notes_->emplace_back("back end ends the main loop"); }
    void modalSessionChanged(Window *window) override {
        notes_->push_back("modal " + (window != nullptr ? window->identifier() : std::string("none")));
    }
    bool openUrl(std::string_view) override { return false; }

private:
    std::shared_ptr<std::vector<std::string>> notes_;
};

class ModalSessionTest : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().setBackend(std::make_unique<SessionBackend>(notes)); }
    void TearDown() override { Application::shared().resetForTesting(); }

    std::shared_ptr<Window> shown(const std::string &identifier) {
        auto window = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
        window->setIdentifier(identifier);
        window->contentView()->addSubview(std::make_shared<View>(Rect{{0, 0}, {200, 200}}));
        window->makeKeyAndOrderFront();
        return window;
    }

    // Whether a click in |window| reaches its content.
    static bool takesClicks(Window &window) {
        class Catcher final : public View {
        public:
            using View::View;
            bool down = false;
            void mouseDown(const MouseEvent &) override { down = true; }
        };
        auto catcher = std::make_shared<Catcher>(Rect{{0, 0}, {200, 200}});
        window.contentView()->addSubview(catcher);
        window.sendMouseEvent({MouseEvent::Type::leftMouseDown, {10, 10}});
        catcher->removeFromSuperview();
        return catcher->down;
    }

    std::shared_ptr<std::vector<std::string>> notes = std::make_shared<std::vector<std::string>>();
};

// runModal() returns only once the session has ended, whichever way it ends; meanwhile its window alone takes input,
// above the window that was key; the back end hears of the session's begin and end.
TEST_F(ModalSessionTest, RunModalReturnsOnceTheSessionEndsAndOnlyItsWindowTakesInputMeanwhile) {
    struct Terminating final : ApplicationDelegate {
        std::shared_ptr<std::vector<std::string>> notes;
        void applicationWillTerminate() override { notes->emplace_back("will terminate"); }
    };
    struct Case {
        const char *name;
        std::function<void(Window &modal)> end;
        int response;
        std::vector<std::string> wantNotes;
    };
    const Case cases[] = {
        {"stopModal",
         [](Window &) { Application::shared().stopModal(); },
         Application::modalResponseStop,
         {"modal agreement", "modal none"}},
        {"the window's close",
         [](Window &modal) { modal.close(); },
         Application::modalResponseStop,
         {"modal agreement", "modal none"}},
        {"the program's end",
         [](Window &) { Application::shared().terminate(); },
         Application::modalResponseAbort,
         {"modal agreement", "will terminate", "back end ends the main loop", "modal none"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notes->clear();
        auto delegate = std::make_shared<Terminating>();
        delegate->notes = notes;
        Application::shared().setDelegate(delegate);
        auto main = shown("main");
        auto modal = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
        modal->setIdentifier("agreement");
        std::vector<std::string> seen;
        inSession([&] {
            seen.emplace_back("in the session");
            EXPECT_EQ(Application::shared().modalWindow(), modal);
            EXPECT_TRUE(modal->isVisible() && modal->isKeyWindow());
            EXPECT_EQ(modal->parentWindow(), main.get()) << "kept above the window that was key";
            EXPECT_FALSE(takesClicks(*main)) << "the other windows take no input";
            EXPECT_TRUE(takesClicks(*modal));
            c.end(*modal);
        });
        const int response = Application::shared().runModal(modal);
        seen.emplace_back("returned");
        EXPECT_EQ(seen, (std::vector<std::string>{"in the session", "returned"}));
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(*notes, c.wantNotes);
        EXPECT_FALSE(Application::shared().isModalSessionRunning());
        EXPECT_EQ(modal->parentWindow(), nullptr) << "the window's own parent again";
        EXPECT_TRUE(takesClicks(*main));
        Application::shared().resetForTesting();
        Application::shared().setBackend(std::make_unique<SessionBackend>(notes));
    }
}

// A session run from inside another ends first; an outer session that ends meanwhile (its window closed) returns only
// after the inner one has; stopModal() with no session running does nothing.
TEST_F(ModalSessionTest, NestedSessionsEndInnermostFirst) {
    Application::shared().stopModal();
    EXPECT_EQ(Application::shared().stopModalCalls(), 1);
    auto main = shown("main");
    auto outer = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
    outer->setIdentifier("outer");
    auto inner = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
    inner->setIdentifier("inner");
    struct Case {
        const char *name;
        bool closeOuterFirst;
    };
    for (const auto c : {Case{"stopModal, twice", false}, Case{"the outer window closed while the inner runs", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        inSession([&] {
            inSession([&] {
                EXPECT_EQ(Application::shared().modalWindow(), inner);
                EXPECT_FALSE(takesClicks(*outer)) << "the inner session's window alone takes input";
                if (c.closeOuterFirst) {
                    outer->close();
                    seen.emplace_back("outer closed");
                }
                Application::shared().stopModal();
            });
            Application::shared().runModal(inner);
            seen.emplace_back("inner returned");
            EXPECT_EQ(Application::shared().modalWindow(), outer);
            if (!c.closeOuterFirst) {
                EXPECT_TRUE(takesClicks(*outer));
                inSession([&] { Application::shared().stopModal(); });
            }
        });
        Application::shared().runModal(outer);
        seen.emplace_back("outer returned");
        std::vector<std::string> want{"inner returned", "outer returned"};
        if (c.closeOuterFirst) {
            want.insert(want.begin(), "outer closed");
        }
        EXPECT_EQ(seen, want);
        EXPECT_FALSE(Application::shared().isModalSessionRunning());
    }
}

// The program's end, also while the delegate has it wait: every session ends, and none begins after it, so nothing
// keeps the main loop from ending; URLs handed over after it are not opened.
TEST_F(ModalSessionTest, TheProgramsEndEndsEverySessionAndNoneRunsAfterIt) {
    struct Later final : ApplicationDelegate {
        std::shared_ptr<std::vector<std::string>> notes;
        TerminateReply applicationShouldTerminate() override { return TerminateReply::later; }
        void applicationWillTerminate() override { notes->emplace_back("will terminate"); }
        void applicationOpenUrls(const std::vector<std::string> &urls) override { notes->push_back("open " + urls[0]); }
    };
    auto delegate = std::make_shared<Later>();
    delegate->notes = notes;
    Application::shared().setDelegate(delegate);
    auto outer = shown("outer");
    auto inner = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
    inner->setIdentifier("inner");
    int innerResponse = 0;
    inSession([&] {
        inSession([&] {
            Application::shared().terminate();
            EXPECT_TRUE(Application::shared().isTerminationPending());
            // The delegate's reply comes later, from the main context: the sessions run on meanwhile.
            inSession([] { Application::shared().replyToApplicationShouldTerminate(true); });
        });
        innerResponse = Application::shared().runModal(inner);
    });
    EXPECT_EQ(Application::shared().runModal(outer), Application::modalResponseAbort);
    EXPECT_EQ(innerResponse, Application::modalResponseAbort);
    notes->clear();
    EXPECT_EQ(Application::shared().runModal(inner), Application::modalResponseAbort) << "returned at once";
    EXPECT_EQ(Application::shared().runModalDialog([](auto) {}), Application::modalResponseAbort);
    Application::shared().openUrls({"quorvel://late"});
    EXPECT_TRUE(notes->empty()) << notes->front();
}

// A back end's modal dialog (an alert) is a session over every window: its own answer ends it, stopModal() does not
// (that ends the window session it runs in, which then returns after the dialog).
TEST_F(ModalSessionTest, ADialogSessionEndsWithItsAnswerOnly) {
    auto main = shown("main");
    auto agreement = std::make_shared<Window>(Rect{{0, 0}, {200, 200}});
    agreement->setIdentifier("agreement");
    std::vector<std::string> seen;
    inSession([&] {
        const int answer = Application::shared().runModalDialog([&](std::function<void(int)> end) {
            inSession([&, end] {
                EXPECT_EQ(Application::shared().modalWindow(), nullptr);
                EXPECT_FALSE(takesClicks(*main) || takesClicks(*agreement)) << "no window of the model takes input";
                Application::shared().stopModal();
                seen.emplace_back("stopModal");
                inSession([end] { end(1001); });
            });
        });
        seen.push_back("dialog answered " + std::to_string(answer));
    });
    EXPECT_EQ(Application::shared().runModal(agreement), Application::modalResponseStop);
    EXPECT_EQ(seen, (std::vector<std::string>{"stopModal", "dialog answered 1001"}));
}

} // namespace
