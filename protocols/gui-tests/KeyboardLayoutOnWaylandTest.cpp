#include "protocols/FlagMasks.h"
#include "protocols/MacKeyCodes.h"
#include "protocols/MacOSScanCodeKeyboardHandler.h"

#include "HandlerInUse.h"
#include "support/FakeProtocolAdapter.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include <gtest/gtest.h>

#include <gdk/wayland/gdkwayland.h>
#include <gtk/gtk.h>
// After GoogleTest's headers, which have names that Xlib's macros would take.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace protocols;
using namespace std::chrono_literals;

constexpr const char *british = "com.apple.keylayout.British";
constexpr const char *german = "com.apple.keylayout.German";
constexpr const char *us = "com.apple.keylayout.US";

// GTK on a real compositor: weston with its X11 back end on the test's own X server, which gives the compositor
// a keyboard whose layout and group are the X server's, so that setxkbmap and a group lock on the X server stand
// for a desktop user switching layouts. The test process itself has no X11 display: only GTK's Wayland
// connection can tell it the layout. One compositor for the executable, its single client GTK's connection
// (WAYLAND_SERVER_SOCKET and WAYLAND_SOCKET, the two ends of one socket pair), ended by its pid.
class WestonOnX11 : public testing::Environment {
public:
    void SetUp() override {
        if (std::strlen(QUORVEL_WESTON) == 0 || ::access(QUORVEL_WESTON, X_OK) != 0) {
            GTEST_SKIP() << "weston is not installed (Debian package weston)";
        }
        const char *display = std::getenv("DISPLAY");
        ASSERT_NE(display, nullptr) << "no X11 display: run under platform/testing/run-xvfb.sh";
        displayName_ = display;
        // Held for the whole run: the X server resets its keymap when its last client leaves.
        x_ = XOpenDisplay(displayName_.c_str());
        ASSERT_NE(x_, nullptr);
        // weston reads the X server's layout when it starts.
        ASSERT_NO_FATAL_FAILURE(setLayout("gb,de", ""));
        folder_ = std::make_unique<::testsupport::TempFolder>();
        ASSERT_NO_FATAL_FAILURE(startWeston());
        ::unsetenv("DISPLAY");
        ::setenv("GDK_BACKEND", "wayland", 1);
        // GDK tries no Wayland display without a runtime folder, though the socket it is given is in none.
        ::setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);
        ASSERT_TRUE(gtk_init_check()) << "GTK found no Wayland display; weston's log:\n" << westonLog();
        ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
        // The compositor's shell gives the window the keyboard's focus, and so the modifiers with their group.
        window_ = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window_));
    }

    void TearDown() override {
        if (westonPid_ > 0) {
            ::kill(westonPid_, SIGTERM);
            ::waitpid(westonPid_, nullptr, 0);
        }
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }

    // A layout set on the X server as a user would, group 0 locked.
    void setLayout(const char *layouts, const char *variants) {
        const std::string command = std::string(QUORVEL_SETXKBMAP) + " -display " + displayName_ + " -layout " +
                                    layouts + (std::strlen(variants) > 0 ? std::string(" -variant ") + variants : "");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        lockGroup(0);
    }

    // The group switch a layout toggle key makes.
    void lockGroup(unsigned group) {
        ASSERT_TRUE(XkbLockGroup(x_, XkbUseCoreKbd, group));
        XSync(x_, False);
    }

    [[nodiscard]] std::string westonLog() const { return ::testsupport::fileText(folder_->path() / "weston.log"); }

private:
    void startWeston() {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // The compositor's end at a number of its own, where dup2 leaves it open across exec.
        const int westonFd = ends[1] == 3 ? 4 : 3;
        std::vector<std::string> environment;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "WAYLAND_", 8) != 0 && std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) {
                environment.emplace_back(*entry);
            }
        }
        environment.push_back("XDG_RUNTIME_DIR=" + folder_->path().string());
        environment.push_back("WAYLAND_SERVER_SOCKET=" + std::to_string(westonFd));
        std::vector<std::string> arguments{
            QUORVEL_WESTON,
            "--backend=x11-backend.so",
            "--use-pixman",
            "--shell=kiosk-shell.so",
            "--no-config",
            "--idle-time=0",
            "--width=320",
            "--height=240"};
        std::vector<char *> argv;
        for (auto &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (auto &entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string log = (folder_->path() / "weston.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], westonFd);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&westonPid_, QUORVEL_WESTON, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // Once the compositor has its end, a compositor that ends closes the connection, and GTK hears of it.
        ::close(ends[1]);
        if (spawned != 0) {
            westonPid_ = -1;
            ::close(ends[0]);
            FAIL() << "weston could not be started: " << std::strerror(spawned);
        }
        ::setenv("WAYLAND_SOCKET", std::to_string(ends[0]).c_str(), 1);
    }

    std::string displayName_;
    Display *x_ = nullptr;
    std::unique_ptr<::testsupport::TempFolder> folder_;
    pid_t westonPid_ = -1;
    GtkWidget *window_ = nullptr;
};

WestonOnX11 *const weston = static_cast<WestonOnX11 *>(testing::AddGlobalTestEnvironment(new WestonOnX11));

using guitests::Current;
using guitests::currentHandler;

// Sets gb,de with group 0 and waits for the process-wide source to report it.
void startBritish(const std::shared_ptr<platform::ui::KeyboardInputSource> &source) {
    weston->setLayout("gb,de", "");
    ASSERT_TRUE(platform::async::runMainUntil([&] { return source->selectedInputSourceId() == british; }, 10s))
        << "selected: " << source->selectedInputSourceId().value_or("(none)") << "\nweston's log:\n"
        << weston->westonLog();
}

TEST(KeyboardLayoutOnWayland, TheHandlerFollowsTheCompositorsGroupAndKeymap) {
    auto source = platform::ui::xkb::systemKeyboardInputSource();
    ASSERT_NO_FATAL_FAILURE(startBritish(source));
    int notices = 0;
    const auto noticeId = source->addChangeHandler([&] { ++notices; });
    auto adapter = std::make_shared<protocols::testsupport::FakeProtocolAdapter>();
    MacOSScanCodeKeyboardHandler handler(adapter);
    EXPECT_EQ(currentHandler(handler), Current::british);

    struct Step {
        const char *name;
        void (*change)();
        const char *id;
        Current handler;
        // What the key left of 1 (Grave) and right Option with L are sent as.
        std::uint32_t grave;
        std::uint32_t rightAltL;
    };
    const Step steps[] = {
        {"de, the second group of gb,de", [] { weston->lockGroup(1); }, german, Current::german, 0x56, 0x10},
        {"gb, the first group again", [] { weston->lockGroup(0); }, british, Current::british, 0x56, 0x26},
        {"a keymap of us alone", [] { weston->setLayout("us", ""); }, us, Current::none, 0x29, 0x26},
        {"a keymap of de(nodeadkeys) alone",
         [] { weston->setLayout("de", "nodeadkeys"); },
         german,
         Current::german,
         0x56,
         0x10},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = notices;
        ASSERT_NO_FATAL_FAILURE(step.change());
        ASSERT_TRUE(platform::async::runMainUntil(
            [&] {
                return notices > before && source->selectedInputSourceId() == step.id &&
                       currentHandler(handler) == step.handler;
            },
            10s))
            << "selected: " << source->selectedInputSourceId().value_or("(none)") << ", notices " << notices - before
            << "\nweston's log:\n"
            << weston->westonLog();
        adapter->keys.clear();
        handler.sendMacKeyCodeDown(MacKeyCodes::Grave, 0);
        handler.sendMacKeyCodeDown(MacKeyCodes::L, FlagMasks::RightAlt);
        ASSERT_EQ(adapter->keys.size(), 2u);
        EXPECT_EQ(adapter->keys[0].scanCode, step.grave);
        EXPECT_EQ(adapter->keys[1].scanCode, step.rightAltL);
    }
    source->removeChangeHandler(noticeId);
}

// A source of its own on GTK's connection answers at once, and one ended by its own change handler, while the
// queue's events are being dispatched, leaves the connection, GTK and the process-wide source working.
TEST(KeyboardLayoutOnWayland, ASourceEndedByItsOwnHandlerLeavesTheOthersWorking) {
    auto system = platform::ui::xkb::systemKeyboardInputSource();
    ASSERT_NO_FATAL_FAILURE(startBritish(system));
    auto beside = platform::ui::xkb::openWaylandKeyboardInputSource(
        gdk_wayland_display_get_wl_display(gdk_display_get_default()));
    EXPECT_EQ(beside->selectedInputSourceId(), british);
    bool ended = false;
    (void)beside->addChangeHandler([&] {
        beside.reset();
        ended = true;
    });

    weston->lockGroup(1);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return ended && system->selectedInputSourceId() == german; }, 10s))
        << "selected: " << system->selectedInputSourceId().value_or("(none)");
    weston->lockGroup(0);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return system->selectedInputSourceId() == british; }, 10s));
}

} // namespace
