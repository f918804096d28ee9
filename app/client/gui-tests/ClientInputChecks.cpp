#include "ClientInputChecks.h"

#include "OnScreenInput.h"
#include "X11Desktop.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <linux/input-event-codes.h>

namespace app::e2e {

namespace {

using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::foundation::Value;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;

// The instance's readout rows under its frame counter (tools/sim/overlay.py): four rows of 32 blocks of 8 x 8 from
// y = 16, most significant bit first, white for 1.
constexpr int kReadoutTop = 16;
constexpr int kReadoutRows = 4;
constexpr int kBlock = 8;
constexpr int kRows = 124; // the readout (five rows, four read here) and the three lines of text below it

struct Readout {
    std::uint32_t pointer = 0;   // x << 16 | y in head pixels; 0xFFFFFFFF off the head
    std::uint32_t buttons = 0;   // held << 24 | last pressed << 16 | presses
    std::uint32_t keys = 0;      // key-downs << 16 | last scan code
    std::uint32_t character = 0; // the last character's code point
    [[nodiscard]] int x() const { return static_cast<int>(pointer >> 16); }
    [[nodiscard]] int y() const { return static_cast<int>(pointer & 0xFFFF); }
    [[nodiscard]] std::uint32_t lastButton() const { return (buttons >> 16) & 0xFF; }
    [[nodiscard]] std::uint32_t presses() const { return buttons & 0xFFFF; }
    [[nodiscard]] std::uint32_t keyDowns() const { return keys >> 16; }
    [[nodiscard]] std::uint32_t lastKey() const { return keys & 0xFFFF; }
};

std::string describe(const Readout &r) {
    std::ostringstream out;
    out << "pointer " << r.x() << "," << r.y() << " buttons held " << (r.buttons >> 24) << " last " << r.lastButton()
        << " presses " << r.presses() << " key-downs " << r.keyDowns() << " last key 0x" << std::hex << r.lastKey();
    return out.str();
}

// The top rows of the stream as the screen shows them (0xRRGGBB), or none while they cannot be read.
std::optional<std::vector<std::uint32_t>> topOfStream(GtkWidget *area, int &width) {
    const auto at = desktop::screenOrigin(area);
    width = std::min(gtk_widget_get_width(area), 1280 - at.x);
    if (at.x < 0 || at.y < 0 || width < 32 * kBlock || gtk_widget_get_height(area) < kRows) {
        return std::nullopt;
    }
    auto pixels = desktop::grabScreen(at.x, at.y, static_cast<unsigned>(width), kRows);
    if (pixels.empty()) {
        return std::nullopt;
    }
    return pixels;
}

// The readout, or none while a row is not all black and white blocks (the picture is not there yet).
std::optional<Readout> readoutOf(const std::vector<std::uint32_t> &pixels, int width) {
    std::array<std::uint32_t, kReadoutRows> rows{};
    for (int row = 0; row < kReadoutRows; ++row) {
        std::uint32_t value = 0;
        for (int bit = 0; bit < 32; ++bit) {
            const auto p = pixels[static_cast<std::size_t>(
                (kReadoutTop + row * kBlock + kBlock / 2) * width + bit * kBlock + kBlock / 2)];
            if (p != 0 && p != 0xFFFFFF) {
                return std::nullopt;
            }
            value = (value << 1) | (p != 0 ? 1u : 0u);
        }
        rows[static_cast<std::size_t>(row)] = value;
    }
    return Readout{rows[0], rows[1], rows[2], rows[3]};
}

// Waits, reading the picture twice a second, until the readout holds |want|; the last readout read.
bool awaitReadout(GtkWidget *area, const std::function<bool(const Readout &)> &want, Readout &last) {
    auto next = std::chrono::steady_clock::now();
    return runMainUntil(
        [&] {
            if (std::chrono::steady_clock::now() < next) {
                return false;
            }
            next = std::chrono::steady_clock::now() + 500ms;
            int width = 0;
            auto pixels = topOfStream(area, width);
            auto readout = pixels ? readoutOf(*pixels, width) : std::nullopt;
            if (!readout) {
                return false;
            }
            last = *readout;
            return want(last);
        },
        20s);
}

// Super with |key| (and Shift), as XTest presses them.
void superWith(unsigned key, bool shift = false) {
    desktop::pressKey(KEY_LEFTMETA, true);
    if (shift) {
        desktop::pressKey(KEY_LEFTSHIFT, true);
    }
    desktop::pressKey(key, true);
    desktop::pressKey(key, false);
    if (shift) {
        desktop::pressKey(KEY_LEFTSHIFT, false);
    }
    desktop::pressKey(KEY_LEFTMETA, false);
}

// Every change of an editable's text, caret and selection as GTK makes it, for a failure's message.
class EditLog {
public:
    explicit EditLog(GtkEditable *editable) : editable_(editable) {
        ids_[0] = g_signal_connect(
            editable,
            "insert-text",
            G_CALLBACK(+[](GtkEditable *e, const char *text, int length, int *position, gpointer self) {
                static_cast<EditLog *>(self)->add(
                    e,
                    "insert \"" + std::string(text, length < 0 ? std::strlen(text) : length) + "\" at " +
                        std::to_string(*position));
            }),
            this);
        ids_[1] = g_signal_connect(
            editable,
            "delete-text",
            G_CALLBACK(+[](GtkEditable *e, int start, int end, gpointer self) {
                static_cast<EditLog *>(self)->add(e, "delete " + std::to_string(start) + "-" + std::to_string(end));
            }),
            this);
        ids_[2] = g_signal_connect(
            editable,
            "notify::cursor-position",
            G_CALLBACK(
                +[](GtkEditable *e, GParamSpec *, gpointer self) { static_cast<EditLog *>(self)->add(e, "caret"); }),
            this);
        ids_[3] = g_signal_connect(
            editable,
            "notify::selection-bound",
            G_CALLBACK(
                +[](GtkEditable *e, GParamSpec *, gpointer self) { static_cast<EditLog *>(self)->add(e, "bound"); }),
            this);
        // The input events the window gets meanwhile, before anything handles them.
        root_ = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(editable)));
        events_ = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(events_, GTK_PHASE_CAPTURE);
        g_signal_connect(
            events_,
            "event",
            G_CALLBACK(+[](GtkEventControllerLegacy *, GdkEvent *event, gpointer self) {
                std::ostringstream what;
                what << "event " << gdk_event_get_event_type(event) << " modifiers " << std::hex
                     << gdk_event_get_modifier_state(event) << std::dec;
                const auto type = gdk_event_get_event_type(event);
                if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) {
                    what << " key " << gdk_key_event_get_keyval(event);
                } else if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
                    what << " button " << gdk_button_event_get_button(event);
                }
                double x = 0;
                double y = 0;
                if (gdk_event_get_position(event, &x, &y)) {
                    what << " at " << x << "," << y;
                }
                auto *log = static_cast<EditLog *>(self);
                log->add(log->editable_, what.str());
                return FALSE;
            }),
            this);
        gtk_widget_add_controller(root_, events_);
    }
    ~EditLog() {
        for (gulong id : ids_) {
            g_signal_handler_disconnect(editable_, id);
        }
        if (events_ != nullptr) {
            gtk_widget_remove_controller(root_, events_);
        }
    }
    EditLog(const EditLog &) = delete;
    EditLog &operator=(const EditLog &) = delete;

    [[nodiscard]] std::string text() const { return out_.str(); }

private:
    void add(GtkEditable *e, const std::string &what) {
        int start = 0;
        int end = 0;
        const bool selected = gtk_editable_get_selection_bounds(e, &start, &end) != FALSE;
        out_ << "; " << what << " [\"" << gtk_editable_get_text(e) << "\" caret " << gtk_editable_get_position(e)
             << (selected ? " selected " + std::to_string(start) + "-" + std::to_string(end) : "") << "]";
    }

    GtkEditable *editable_;
    GtkWidget *root_ = nullptr;
    GtkEventController *events_ = nullptr;
    std::array<gulong, 4> ids_{};
    std::ostringstream out_;
};

} // namespace

void checkInputOnTheStream(testsupport::Simulator &sim, void *surfaceArea) {
    auto *area = static_cast<GtkWidget *>(surfaceArea);
    ASSERT_NE(area, nullptr);
    const auto at = desktop::screenOrigin(area);
    Readout seen;

    // A click at (300, 150) of the head: the instance draws its cross there and counts the press.
    Readout before;
    ASSERT_TRUE(awaitReadout(
        area, [](const Readout &) { return true; }, before))
        << "no readout on the stream";
    desktop::click(at.x + 300, at.y + 150);
    EXPECT_TRUE(awaitReadout(
        area,
        [&](const Readout &r) {
            return std::abs(r.x() - 300) <= 1 && std::abs(r.y() - 150) <= 1 && r.presses() > before.presses() &&
                   r.lastButton() == 1;
        },
        seen))
        << "the click is not on the instance's picture: " << describe(seen);

    // A key: W (set-1 scan code 0x11), one more key-down.
    desktop::pressKey(KEY_W, true);
    desktop::pressKey(KEY_W, false);
    EXPECT_TRUE(awaitReadout(
        area, [&](const Readout &r) { return r.lastKey() == 0x11 && r.keyDowns() > before.keyDowns(); }, seen))
        << "the key is not on the instance's picture: " << describe(seen);

    // The mouse's back button (X's button 8): the instance's back button, bit 8 of the wire's buttons.
    desktop::pressButton(8, true);
    desktop::pressButton(8, false);
    EXPECT_TRUE(awaitReadout(
        area, [](const Readout &r) { return r.lastButton() == 8 && (r.buttons >> 24) == 0; }, seen))
        << "the side button is not on the instance's picture: " << describe(seen);
    const auto log = platform::foundation::writeJson(*sim.control("GET", "instance/log", Value()).find("input"));
    EXPECT_NE(log.find(R"("buttons":8)"), std::string::npos) << "the instance never saw the back button: " << log;
    // The picture with the cross, the readout and the last keys, for a person to look at.
    const int width = std::min(gtk_widget_get_width(area), 1280 - at.x);
    const int height = std::min(gtk_widget_get_height(area), 800 - at.y);
    const auto picture = desktop::grabScreen(at.x, at.y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    EXPECT_TRUE(
        desktop::savePng(picture, width, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-input-on-stream.png"));
    // GTK 4.8 on X11 keeps the pointer with the widget a side button was pressed on until the next click: that
    // click, on the stream too, ends it, so that the toolbar gets the next one.
    desktop::click(at.x + 300, at.y + 150);
    EXPECT_TRUE(awaitReadout(
        area, [&](const Readout &r) { return r.lastButton() == 1; }, seen))
        << describe(seen);
}

void checkKeyEquivalentsBetweenTwoFields(ui::TextField &field) {
    auto *window = field.window();
    ASSERT_NE(window, nullptr);
    // The program's field: its text replaced by typing over all of it, then all of it copied.
    ASSERT_TRUE(desktop::focusField(field, 20s)) << "the program's field took no focus";
    superWith(KEY_A);
    desktop::typeText("copied-text");
    ASSERT_TRUE(runMainUntil([&] { return field.stringValue() == "copied-text"; }, 20s))
        << "select all and typing left " << field.stringValue();
    superWith(KEY_A);
    superWith(KEY_C);

    // A field of a window of its own takes it with Super+V; Super+X cuts it, Super+Z undoes that, Super+Shift+Z
    // redoes it.
    auto other = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {360, 80}});
    other->setTitle("Key equivalents");
    auto target = std::make_shared<ui::TextField>(ui::Rect{{20, 24}, {320, 32}});
    other->contentView()->addSubview(target);
    other->makeKeyAndOrderFront();
    ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(ui::gtk::GtkBackend::nativeWindow(*other)); }, 20s))
        << "the second window never got the keyboard";
    ASSERT_TRUE(desktop::focusField(*target, 20s)) << "the second field took no focus";
    superWith(KEY_V);
    EXPECT_TRUE(runMainUntil([&] { return target->stringValue() == "copied-text"; }, 20s))
        << "pasted: " << target->stringValue();
    superWith(KEY_A);
    superWith(KEY_X);
    EXPECT_TRUE(runMainUntil([&] { return target->stringValue().empty(); }, 20s)) << "cut: " << target->stringValue();
    superWith(KEY_Z);
    EXPECT_TRUE(runMainUntil([&] { return target->stringValue() == "copied-text"; }, 20s))
        << "undone: " << target->stringValue();
    superWith(KEY_Z, true);
    EXPECT_TRUE(runMainUntil([&] { return target->stringValue().empty(); }, 20s))
        << "redone: " << target->stringValue();
    // Typed into once more, for the picture.
    desktop::typeText("typed-after-redo");
    EXPECT_TRUE(runMainUntil(
        [&] {
            return target->stringValue() == "typed-after-redo" &&
                   ui::gtk::GtkBackend::saveSnapshot(
                       *other, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-key-equivalents.png");
        },
        20s))
        << "no picture of the second field";
    other->close();

    // Back in the program's field, what was cut goes in after the text typed there.
    auto *native = ui::gtk::GtkBackend::nativeWindow(*window);
    desktop::activateAsTheUser(native);
    ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(native); }, 20s));
    ASSERT_TRUE(desktop::focusField(field, 20s));
    superWith(KEY_A);
    desktop::typeText("x-");
    ASSERT_TRUE(runMainUntil([&] { return field.stringValue() == "x-"; }, 20s)) << field.stringValue();
    // Where the entry's caret and selection were when the paste was asked for, for a failure's message.
    auto *entry = GTK_EDITABLE(ui::gtk::GtkBackend::nativeControl(field));
    int selectionStart = 0;
    int selectionEnd = 0;
    const bool selected = gtk_editable_get_selection_bounds(entry, &selectionStart, &selectionEnd) != FALSE;
    const int caret = gtk_editable_get_position(entry);
    const EditLog edits(gtk_editable_get_delegate(entry) != nullptr ? gtk_editable_get_delegate(entry) : entry);
    superWith(KEY_V);
    EXPECT_TRUE(runMainUntil([&] { return field.stringValue() == "x-copied-text"; }, 20s))
        << "pasted into the program's field: " << field.stringValue() << " (before the paste: caret " << caret
        << (selected ? ", selected " + std::to_string(selectionStart) + "-" + std::to_string(selectionEnd) : "")
        << ", the entry's text now " << gtk_editable_get_text(entry) << "; its edits since" << edits.text() << ")";
}

} // namespace app::e2e
