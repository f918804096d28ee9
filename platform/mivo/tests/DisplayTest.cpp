/*
 * Checks a connected client's display, keyboard and pointer from both ends. Layouts, tiles and
 * cursor shapes go from the scripted server to the client and are read back from the surfaces,
 * while key, pointer and wheel events go into the surfaces and are read back as the messages the
 * server recorded. Most tests start from a rig whose two heads are already mapped. One drives the
 * display directly, with no session, so that it can stop in the middle of a frame. Messages cross
 * threads, so a test waits for an acknowledgement or polls a condition before it reads a result.
 */
#include "platform/mivo/Display.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Pointer.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/ui/FrameSurface.h"

#include "SessionLink.h"
#include "support/ClientRig.h"

#include "platform/remoting/messages/Layout.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using namespace platform::mivo;
using namespace platform::mivo::testsupport;
namespace remoting = platform::remoting;
namespace ui = platform::ui;
using nlohmann::json;

// A connected client whose first layout (two heads) is applied and mapped onto two surfaces.
struct Mapped : ClientRig {
    // The order matters: map() names heads by their index in the applied layout, so the
    // constructor waits for the layout change before it maps anything. map() returns an error or
    // nothing, hence the check that it has no value.
    Mapped() {
        connect();
        EXPECT_TRUE(connectOk());
        auto token = client->display().layout().observe([this](const auto &, const auto &n) {
            if (n) {
                layouts.fetch_add(1);
            }
        });
        // Head 0 is 8 x 4 remote pixels at the origin and head 1 is 4 x 2, starting at x = 8 where
        // the first one ends. The sizes and offsets in the tests below follow from these numbers.
        auto layout = DisplayLayout::create({{"main", true, 0, 0, 8, 4, 96}, {"side", false, 8, 0, 4, 2, 96}});
        EXPECT_TRUE(client->display().requestLayout(*layout));
        EXPECT_TRUE(until([&] { return layouts.load() == 1; }));
        left->setFrame({{0, 0}, {16, 8}}); // shown at twice the remote size
        right->setFrame({{0, 0}, {4, 2}});
        EXPECT_FALSE(client->display().map({{left, 0}, {right, 1}}).has_value());
    }

    // Layout changes seen so far, leaving out the null value. It is atomic because the observer
    // may count on another thread than the one that polls it.
    std::atomic<int> layouts{0};
    std::shared_ptr<ui::FrameSurface> left = std::make_shared<ui::FrameSurface>();
    std::shared_ptr<ui::FrameSurface> right = std::make_shared<ui::FrameSurface>();
};

// Four bytes a pixel, all with the same value, so a test may compare whichever byte of a pixel it
// likes: solid(2, 0x11) is eight bytes of 0x11.
std::vector<std::byte> solid(std::size_t pixels, std::uint8_t value) {
    return std::vector<std::byte>(pixels * 4, std::byte{value});
}

// The rig's constructor has already sent the request and seen the layout applied, so the recorded
// message can be read without another wait.
TEST(MivoDisplay, ALayoutRequestIsAnsweredByOneLayoutChange) {
    Mapped rig;
    const auto request = rig.server()->received("LayoutRequest").at(0)["fields"];
    EXPECT_EQ(request["heads"].size(), 2u);
    EXPECT_EQ(request["heads"][1]["name"], "side");
    EXPECT_EQ(request["heads"][1]["x"], 8);
    const auto applied = rig.client->display().layout().value();
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->heads().at(0), (DisplayHead{"main", true, 0, 0, 8, 4, 96}));
    EXPECT_EQ(rig.layouts.load(), 1);
}

// For map() a value means an error, while requestLayout() returns whether it took the layout.
TEST(MivoDisplay, RefusesMappingsOutsideTheLayoutAndLayoutsTheWireCannotCarry) {
    Mapped rig;
    auto third = std::make_shared<ui::FrameSurface>();
    // The layout has heads 0 and 1, so index 2 names none. The next two lines try one surface on
    // two heads and a null surface.
    EXPECT_TRUE(rig.client->display().map({{third, 2}}).has_value());
    EXPECT_TRUE(rig.client->display().map({{rig.left, 0}, {rig.left, 1}}).has_value());
    EXPECT_TRUE(rig.client->display().map({{nullptr, 0}}).has_value());
    EXPECT_FALSE(rig.client->display().requestLayout(DisplayLayout()));
    // create() accepts this 20000 pixel wide head, or there would be nothing to dereference; it is
    // requestLayout() that turns it down. On the next line create() itself refuses.
    EXPECT_FALSE(rig.client->display().requestLayout(*DisplayLayout::create({{"big", true, 0, 0, 20000, 10, 0}})));
    EXPECT_FALSE(DisplayLayout::create(std::vector<DisplayHead>(17, {"h", false, 0, 0, 1, 1, 0})).has_value());
}

TEST(MivoDisplay, DecodesFramesIntoTheMappedSurfacesAndAcknowledgesThem) {
    Mapped rig;
    remoting::TileEncoder encoder;
    // Sends one frame for both heads: a compressed tile over the top two rows of head 0, and a raw
    // one of two pixels at (2, 1) on head 1 whose value is one higher, so that a mix-up of the
    // heads shows.
    auto frame = [&](std::uint8_t value, std::uint32_t sequence) {
        const auto raw = solid(8 * 2, value);
        // The packed size is not known beforehand: the buffer gets the upper bound for 64 raw
        // bytes, then shrinks to what compress() says it wrote. Without the second step the tile
        // would carry trailing bytes that are not part of the zstd data.
        std::vector<std::byte> packed(remoting::TileEncoder::bound(raw.size()));
        packed.resize(encoder.compress(raw, packed));
        rig.server()->send(remoting::FrameTile{0, remoting::FrameTile::Encoding::zstd, 0, 0, 8, 2, packed});
        const auto side = solid(2, static_cast<std::uint8_t>(value + 1));
        rig.server()->send(remoting::FrameTile{1, remoting::FrameTile::Encoding::raw, 2, 1, 2, 1, side});
        rig.server()->send(remoting::FrameEnd{sequence});
    };
    frame(0x10, 1);
    ASSERT_TRUE(rig.server()->waitFor("FrameAck"));
    // Taken before the second frame is sent and compared after it, so this also checks that a
    // snapshot keeps its pixels when the buffer moves on.
    const auto first = rig.left->buffer()->snapshot();
    frame(0x20, 2);
    ASSERT_TRUE(rig.server()->waitFor("FrameAck", 2));
    const auto second = rig.left->buffer()->snapshot();
    ASSERT_EQ(first.width, 8u);
    ASSERT_EQ(first.height, 4u);
    EXPECT_EQ(first.pixels[0], std::byte{0x10});
    EXPECT_EQ(first.pixels[8 * 4 * 2], std::byte{0}); // row 2: no tile there
    EXPECT_EQ(second.pixels[0], std::byte{0x20});
    const auto side = rig.right->buffer()->snapshot();
    // Row 1, column 2 of a surface 4 pixels wide: byte (1 * 4 + 2) * 4 = 24. The second frame
    // wrote 0x20 + 1 there.
    EXPECT_EQ(side.pixels[(1 * 4 + 2) * 4], std::byte{0x21});
    EXPECT_EQ(side.pixels[0], std::byte{0});
    EXPECT_EQ(rig.server()->received("FrameAck").at(1)["fields"]["sequence"], 2);
    EXPECT_EQ(rig.left->buffer()->framesCompleted(), 2u);
    // Polled, since the acknowledgement that the test waited for says nothing about when the
    // redraw is requested.
    ASSERT_TRUE(ClientRig::until([&] { return rig.left->redrawsRequested() > 0; }));
    EXPECT_GT(rig.client->info().statistics.fps, 0u);
    EXPECT_GE(rig.client->info().statistics.connectToFirstFrameDuration, 0);
}

// One head of |width| x |height| mapped onto a surface, its tiles fed the way the session feeds them, with no session.
struct FedDisplay {
    // Hands the display a server layout of one head, as a session would, then maps the surface at
    // one point per remote pixel. The layout has to come first, or there is no head 0 to map.
    FedDisplay(std::uint32_t width, std::uint32_t height)
        : display(std::make_shared<Display>(link, std::make_shared<Keyboard>(link), std::make_shared<Pointer>(link))) {
        remoting::HeadRecord head{0, 0, 0, width, height, 96, 100, true, 0, "main"};
        display->serverLayout(remoting::Layout{1, std::span(&head, 1)});
        surface->setFrame({{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
        EXPECT_FALSE(display->map({{surface, 0}}).has_value());
    }
    // Fills the tile's every byte with |value|.
    void tile(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, std::uint8_t value) {
        // The pixels returned start at the head's origin, not at the tile's, so the rows count
        // from y and each is offset by x * 4 bytes. The row is 32 bits wide so that y + height
        // cannot wrap. An empty result skips the drawing, but endTile() is still called and told
        // that nothing was drawn.
        const auto pixels = display->beginTile(0, {x, y, width, height});
        for (std::uint32_t row = y; !pixels.empty() && row < std::uint32_t{y} + height; ++row) {
            std::fill_n(
                pixels.data + row * pixels.stride + std::size_t{x} * 4, std::size_t{width} * 4, std::byte{value});
        }
        display->endTile(0, !pixels.empty());
    }

    // Declared before the display because members are built in this order and the display's
    // initializer already uses the link.
    std::shared_ptr<SessionLink> link = std::make_shared<SessionLink>();
    std::shared_ptr<Display> display;
    std::shared_ptr<ui::FrameSurface> surface = std::make_shared<ui::FrameSurface>();
};

// Frame N writes N into each of its three tiles while another thread takes the pixels the surface draws (under the
// buffer's lock, as the GL upload does). Each frame stops after its first tile until a picture was taken, so a
// surface that shows tiles as they come shows a frame half new, half old. Every picture must be one frame, none
// older than the one before.
TEST(MivoDisplay, TheSurfaceDrawsOnlyWholeFramesWhileTheNextOneIsDecoded) {
    constexpr std::uint16_t kWidth = 64;
    constexpr std::uint16_t kRows = 16;
    // At most 255, as the frame's number is also the value of its bytes: with 200 frames each byte
    // tells which frame wrote it.
    constexpr int kFrames = 200;
    FedDisplay fed(kWidth, 3 * kRows);
    std::mutex mutex;
    std::condition_variable taken;
    std::atomic<std::uint64_t> pictures{0};
    std::atomic<bool> done{false};
    std::atomic<bool> waitedOut{false};
    std::thread decoder([&] {
        for (int frame = 1; frame <= kFrames; ++frame) {
            for (std::uint16_t i = 0; i < 3; ++i) {
                fed.tile(0, static_cast<std::uint16_t>(i * kRows), kWidth, kRows, static_cast<std::uint8_t>(frame));
                if (i == 0) {
                    // Two more pictures: one of them was begun after this tile.
                    const auto seen = pictures.load();
                    std::unique_lock lock(mutex);
                    // The time limit keeps the test from hanging when the drawing side stalls; the
                    // flag then reports it after the join.
                    if (!taken.wait_for(lock, std::chrono::seconds(5), [&] { return pictures.load() >= seen + 2; })) {
                        waitedOut = true;
                    }
                }
            }
            // Ends the frame after its third tile. Until this call the surface must go on showing
            // the previous frame.
            fed.display->frameEnded(static_cast<std::uint32_t>(frame));
        }
        done = true;
    });
    std::vector<std::string> faults;
    int last = 0;
    while (!done.load()) {
        {
            // The lock is held to the end of this block, so the whole scan sees one state of the
            // buffer. It is released before the picture is counted, which lets the decoder go on.
            auto pixels = fed.surface->buffer()->lock();
            const std::size_t bytes = pixels.stride() * pixels.height();
            // The first byte names the frame, and every other byte has to match it. Before there
            // are any pixels the value is 0 and the search runs over an empty range, so nothing is
            // reported.
            const int value = bytes == 0 ? 0 : static_cast<int>(pixels.data()[0]);
            const auto *other = std::find_if(
                pixels.data(), pixels.data() + bytes, [&](std::byte b) { return static_cast<int>(b) != value; });
            if (other != pixels.data() + bytes && faults.size() < 5) {
                const auto at = static_cast<std::size_t>(other - pixels.data());
                faults.push_back(
                    "frame " + std::to_string(value) + " has row " + std::to_string(at / pixels.stride()) +
                    " of frame " + std::to_string(static_cast<int>(*other)));
            }
            // Equal values are fine, since several pictures may show the same frame; only a step
            // back is a fault.
            if (value < last && faults.size() < 5) {
                faults.push_back("frame " + std::to_string(value) + " after frame " + std::to_string(last));
            }
            last = value;
        }
        {
            // Counted under the mutex the decoder waits with. Otherwise the count could rise
            // between its check of the condition and its going to sleep, and the wake-up would be
            // lost.
            std::lock_guard lock(mutex);
            pictures.fetch_add(1);
        }
        taken.notify_all();
    }
    // The loop may end without having drawn the last frame, so that one is checked on a snapshot
    // after the join, when no more tiles can come.
    decoder.join();
    EXPECT_FALSE(waitedOut.load());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    const auto shown = fed.surface->buffer()->snapshot();
    ASSERT_EQ(shown.pixels.size(), std::size_t{kWidth} * 3 * kRows * 4);
    EXPECT_TRUE(
        std::all_of(shown.pixels.begin(), shown.pixels.end(), [](std::byte b) { return b == std::byte{kFrames}; }));
    EXPECT_EQ(fed.surface->buffer()->framesCompleted(), std::uint64_t{kFrames});
}

// A thousand frames of 16 x 16 zstd tiles, which the session draws several at a time on its pool, with the head's
// size changing every 50 frames, a raw tile among them and now and then a tile over another (the later one wins):
// when each frame is acknowledged, the surface shows exactly that frame, and each frame was completed once.
TEST(MivoDisplay, AThousandFramesDrawnInParallelShowEachFrameWholeAndOnce) {
    Mapped rig;
    remoting::TileEncoder encoder;
    constexpr int kFrames = 1000;
    constexpr std::uint16_t kTile = 16;
    std::uint16_t width = 8;
    std::uint16_t height = 4;
    // Wraps at 256, yet the 24 tiles of a frame all differ, and a tile gets the same value again
    // only after 256 frames. Frame 1 has 8 in tile 0 and 73 in tile 5, so a stale or misplaced
    // tile is noticed.
    auto value = [](int frame, int tile) { return static_cast<std::uint8_t>(frame * 7 + tile * 13 + 1); };
    std::vector<std::string> faults;
    for (int frame = 1; frame <= kFrames && faults.size() < 3; ++frame) {
        SCOPED_TRACE(frame);
        // True for frame 1 already, so the small layout from the rig never gets a tile here. Frame
        // 51 is the first with 64 x 96.
        if (frame % 50 == 1) {
            // The next size: 96 x 64, then 64 x 96, and so on.
            width = frame % 100 == 1 ? 96 : 64;
            height = frame % 100 == 1 ? 64 : 96;
            // The second head moves to x = width each time, so it stays beside the first one and
            // does not overlap it.
            remoting::HeadRecord heads[2] = {
                {0, 0, 0, width, height, 96, 100, true, 0, "main"}, {1, width, 0, 4, 2, 96, 100, false, 0, "side"}};
            rig.server()->send(remoting::Layout{0, std::span(heads, 2)});
        }
        // One byte for each pixel is enough, because all four bytes of a pixel are equal. It is
        // filled in the order the tiles are sent, so a later tile overwrites an earlier one here
        // as well.
        std::vector<std::uint8_t> expected(std::size_t{width} * height);
        int tile = 0;
        for (std::uint16_t y = 0; y < height; y += kTile) {
            for (std::uint16_t x = 0; x < width; x += kTile, ++tile) {
                const auto raw = solid(std::size_t{kTile} * kTile, value(frame, tile));
                // The raw tile among the compressed ones. With six tiles to a row it lies at (80,
                // 0), with four to a row at (16, 16).
                if (tile == 5) {
                    rig.server()->send(
                        remoting::FrameTile{0, remoting::FrameTile::Encoding::raw, x, y, kTile, kTile, raw});
                } else {
                    std::vector<std::byte> packed(remoting::TileEncoder::bound(raw.size()));
                    packed.resize(encoder.compress(raw, packed));
                    rig.server()->send(
                        remoting::FrameTile{0, remoting::FrameTile::Encoding::zstd, x, y, kTile, kTile, packed});
                }
                for (std::uint16_t row = y; row < y + kTile; ++row) {
                    std::fill_n(expected.begin() + row * width + x, kTile, value(frame, tile));
                }
            }
        }
        if (frame % 10 == 3) {
            // Over the first two tiles' seam: drawn after them.
            const auto raw = solid(std::size_t{kTile} * kTile, 0xEE);
            std::vector<std::byte> packed(remoting::TileEncoder::bound(raw.size()));
            packed.resize(encoder.compress(raw, packed));
            // Covers columns 8 to 23 of the top 16 rows: the right half of tile 0 and the left
            // half of tile 1. If the tiles were drawn in parallel with no regard for the overlap,
            // one of those two could end up on top.
            rig.server()->send(remoting::FrameTile{0, remoting::FrameTile::Encoding::zstd, 8, 0, kTile, kTile, packed});
            for (std::uint16_t row = 0; row < kTile; ++row) {
                std::fill_n(expected.begin() + row * width + 8, kTile, 0xEE);
            }
        }
        rig.server()->send(remoting::FrameEnd{static_cast<std::uint32_t>(frame)});
        // Waits for as many acknowledgements as frames sent, so the next frame is not sent before
        // this one was looked at and the snapshot can only show this one.
        ASSERT_TRUE(rig.server()->waitFor("FrameAck", static_cast<std::size_t>(frame)));
        const auto shown = rig.left->buffer()->snapshot();
        ASSERT_EQ(shown.width, width);
        ASSERT_EQ(shown.height, height);
        for (std::size_t pixel = 0; pixel < expected.size(); ++pixel) {
            // Compares the first and the last byte of each pixel and stops at the first wrong one,
            // so a bad frame adds one fault and the outer loop ends after three.
            if (shown.pixels[pixel * 4] != std::byte{expected[pixel]} ||
                shown.pixels[pixel * 4 + 3] != std::byte{expected[pixel]}) {
                faults.push_back(
                    "frame " + std::to_string(frame) + ": pixel " + std::to_string(pixel) + " is " +
                    std::to_string(static_cast<int>(shown.pixels[pixel * 4])) + ", not " +
                    std::to_string(expected[pixel]));
                break;
            }
        }
        // The count goes on across layout changes. A frame completed twice, or not at all, would
        // make it differ from the frame number.
        ASSERT_EQ(rig.left->buffer()->framesCompleted(), static_cast<std::uint64_t>(frame));
    }
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_TRUE(rig.reasons.empty()) << "the session ended";
}

TEST(MivoDisplay, ShowsTheServersCursorScaledOnEachSurface) {
    Mapped rig;
    rig.server()->send(remoting::FrameTile{0, remoting::FrameTile::Encoding::raw, 0, 0, 8, 4, solid(32, 1)});
    rig.server()->send(remoting::FrameEnd{1});
    ASSERT_TRUE(rig.server()->waitFor("FrameAck"));
    const auto pixels = solid(4, 0xFF);
    // A 2 x 2 image with its hot spot at (1, 0). At two points per pixel it becomes 4 wide with
    // the hot spot at x = 2.
    rig.server()->send(remoting::CursorShape{remoting::CursorShape::Kind::image, 2, 2, 1, 0, pixels});
    ASSERT_TRUE(ClientRig::until([&] { return rig.left->cursor()->kind() == ui::Cursor::Kind::image; }));
    const auto shown = rig.left->scaledCursor();
    EXPECT_EQ(shown->image()->width(), 4); // the left surface shows two points per remote pixel
    EXPECT_EQ(shown->hotSpot().x, 2);
    rig.server()->send(remoting::CursorShape{remoting::CursorShape::Kind::hidden, 0, 0, 0, 0, {}});
    ASSERT_TRUE(ClientRig::until([&] { return rig.left->cursor()->kind() == ui::Cursor::Kind::hidden; }));
    EXPECT_EQ(rig.right->cursor()->kind(), ui::Cursor::Kind::hidden);
}

ui::KeyEvent key(ui::KeyEvent::Type type, std::uint16_t evdev, std::uint32_t flags = 0, std::string chars = {}) {
    ui::KeyEvent e;
    e.type = type;
    e.evdevCode = evdev;
    e.modifierFlags = flags;
    e.characters = std::move(chars);
    return e;
}

using T = ui::KeyEvent::Type;

// The key messages in the order they arrived, without their type. The fields still tell them
// apart: a scan code belongs to Key, a code point to KeyUnicode.
std::vector<json> keysOf(ScriptedServer &server) {
    std::vector<json> out;
    for (const auto &m : server.received()) {
        if (m["type"] == "Key" || m["type"] == "KeyUnicode") {
            out.push_back(m["fields"]);
        }
    }
    return out;
}

TEST(MivoDisplay, KeysReachTheServerAsScanCodesWithTheKeyModesApplied) {
    struct Case {
        const char *name;
        // In the cases below, 1 sends Super as the Windows key (0x5B, extended) and 0 as Control
        // (0x1D).
        int commandMode;
        // With 0, Alt goes out as a key of its own (0x38). With 1 it is held back and the composed
        // character is sent instead: Alt and E give the code point 0xE9 alone.
        int optionMode;
        std::vector<ui::KeyEvent> events;
        // In the flags of a scan code, 1 stands for pressed and 2 for an extended key, so 3 is an
        // extended key going down.
        std::vector<json> want;
    };
    const std::vector<Case> kCases = {
        {"a letter",
         1,
         1,
         {key(T::keyDown, 30), key(T::keyUp, 30)},
         {{{"scanCode", 0x1E}, {"flags", 1}}, {{"scanCode", 0x1E}, {"flags", 0}}}},
        {"an extended key", 1, 1, {key(T::keyDown, 111)}, {{{"scanCode", 0x53}, {"flags", 3}}}},
        {"Super as Windows", 1, 1, {key(T::keyDown, 125)}, {{{"scanCode", 0x5B}, {"flags", 3}}}},
        {"Super as Control",
         0,
         1,
         {key(T::flagsChanged, 125, ui::modifierCommand)},
         {{{"scanCode", 0x1D}, {"flags", 1}}}},
        {"Alt as Alt",
         1,
         0,
         {key(T::keyDown, 56), key(T::keyDown, 18, 0, "e")},
         {{{"scanCode", 0x38}, {"flags", 1}}, {{"scanCode", 0x12}, {"flags", 1}}}},
        {"Alt composing",
         1,
         1,
         {key(T::keyDown, 56), key(T::keyDown, 18, ui::modifierOption, "\xC3\xA9")},
         {{{"codePoint", 0xE9}, {"flags", 1}}}},
        {"no evdev code",
         1,
         1,
         {[] {
             // With no key code to translate, the characters are sent: the three bytes decode to
             // the code point 0x20AC.
             ui::KeyEvent e;
             e.characters = "\xE2\x82\xAC";
             return e;
         }()},
         {{{"codePoint", 0x20AC}, {"flags", 1}}}},
        {"overlong UTF-8 is refused, not read as the character it spells",
         1,
         1,
         {[] {
             ui::KeyEvent e;
             // Both sequences would decode to 0x2F if their length were not checked. The literal
             // is split before the "a" because a hexadecimal escape would otherwise take that
             // letter in as another digit.
             e.characters = "\xC0\xAF\xE0\x80\xAF"
                            "a"; // "/" in two and in three bytes, then "a"
             return e;
         }()},
         {{{"codePoint", 0x61}, {"flags", 1}}}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so that neither the key modes nor a key still held down
        // carry over to the next.
        Mapped rig;
        rig.client->keyboard().setCommandKeyMode(c.commandMode);
        rig.client->keyboard().setOptionKeyMode(c.optionMode);
        rig.server()->clear();
        for (const auto &e : c.events) {
            if (e.type == T::keyUp) {
                rig.left->keyUp(e);
            } else if (e.type == T::flagsChanged) {
                rig.left->flagsChanged(e);
            } else {
                rig.left->keyDown(e);
            }
        }
        // At least, not exactly, as many: a surplus key then ends the wait and fails the
        // comparison, where an exact count might run into the time limit.
        ASSERT_TRUE(ClientRig::until([&] { return keysOf(*rig.server()).size() >= c.want.size(); }));
        EXPECT_EQ(keysOf(*rig.server()), c.want);
    }
}

TEST(MivoDisplay, ARegisteredShortcutStaysLocalAndATriggeredOneReachesTheServer) {
    Mapped rig;
    const Shortcut ctrlAltEnter{{{"Control", 4}, {"Alt", 4}, {"Enter", 4}}};
    int pressed = 0;
    ASSERT_TRUE(rig.client->keyboard().registerShortcut(ctrlAltEnter, [&] { ++pressed; }));
    EXPECT_FALSE(rig.client->keyboard().registerShortcut({{{"Control", 4}, {"NoSuchKey", 4}}}, [] {}));
    // Alt has to go out as a key here, since the counts below include its press and its release.
    rig.client->keyboard().setOptionKeyMode(0);
    rig.left->keyDown(key(T::keyDown, 29));
    rig.left->keyDown(key(T::keyDown, 56));
    rig.left->keyDown(key(T::keyDown, 28));
    rig.left->keyUp(key(T::keyUp, 28));
    // Checked without waiting: the handler runs within the keyDown() call that completes the
    // shortcut.
    EXPECT_EQ(pressed, 1);
    ASSERT_TRUE(ClientRig::until([&] { return keysOf(*rig.server()).size() >= 2; }));
    for (const auto &k : keysOf(*rig.server())) {
        EXPECT_NE(k["scanCode"], 0x1C) << "Enter went out";
    }
    rig.left->keyUp(key(T::keyUp, 56));
    rig.left->keyUp(key(T::keyUp, 29));
    // Built anew from the same keys, so a shortcut is found by its value and not by its identity.
    EXPECT_TRUE(rig.client->keyboard().unregisterShortcut(Shortcut{{{"Control", 4}, {"Alt", 4}, {"Enter", 4}}}));
    ASSERT_TRUE(ClientRig::until([&] { return keysOf(*rig.server()).size() == 4; })); // the modifiers, down and up

    rig.server()->clear();
    // The keys go down in the order given and come up in reverse. Delete is an extended key, hence
    // flags 3 for its press and 2 for its release.
    ASSERT_TRUE(rig.client->keyboard().triggerShortcut({{{"Control", 4}, {"Alt", 4}, {"Delete", 4}}}));
    ASSERT_TRUE(ClientRig::until([&] { return keysOf(*rig.server()).size() == 6; }));
    const std::vector<json> want = {
        {{"scanCode", 0x1D}, {"flags", 1}},
        {{"scanCode", 0x38}, {"flags", 1}},
        {{"scanCode", 0x53}, {"flags", 3}},
        {{"scanCode", 0x53}, {"flags", 2}},
        {{"scanCode", 0x38}, {"flags", 0}},
        {{"scanCode", 0x1D}, {"flags", 0}},
    };
    EXPECT_EQ(keysOf(*rig.server()), want);
}

// Points in a surface count upwards from the bottom left, while the wire counts downwards from the
// top left and stretches each head to 0..65535. So (16, 8) on the 16 x 8 surface becomes (65535,
// 0), and (0, 0) becomes (0, 65535).
TEST(MivoDisplay, PointerEventsGoOutAbsoluteRelativeWithButtonsAndTheWheel) {
    Mapped rig;
    auto &pointer = rig.client->pointer();
    EXPECT_TRUE(pointer.supportsRelativePosition()); // agreed in the hello
    pointer.setControlClickAsRightClick(true);
    ui::PointerEvent move;
    move.location = {16, 8}; // the top-right corner of the left surface
    rig.left->pointerEvent(move);
    ui::PointerEvent click;
    click.type = ui::PointerEvent::Type::buttonDown;
    click.location = {0, 0};
    click.modifierFlags = ui::modifierControl;
    rig.left->pointerEvent(click);
    click.type = ui::PointerEvent::Type::buttonUp;
    rig.left->pointerEvent(click);
    ui::PointerEvent middle;
    middle.type = ui::PointerEvent::Type::buttonDown;
    middle.button = ui::PointerEvent::Button::middle;
    middle.location = {2, 1};
    // The middle of the 4 x 2 surface: half of 65535 is 32767.5, sent as 32768. This button is not
    // released, so its bit, 2, is still set in the relative move at the end.
    rig.right->pointerEvent(middle);
    rig.left->scrollWheel({0, 2, false});
    rig.left->scrollWheel({-5, 0, true});
    // The wheel events were the last sent, so once both are there, the pointer messages before
    // them have arrived too.
    ASSERT_TRUE(rig.server()->waitFor("Wheel", 2));
    const auto absolute = rig.server()->received("PointerAbsolute");
    ASSERT_EQ(absolute.size(), 4u);
    EXPECT_EQ(absolute[0]["fields"], (json{{"headId", 0}, {"x", 65535}, {"y", 0}, {"buttons", 0}}));
    // Button 4 is the right one: Control turned the plain click into it.
    EXPECT_EQ(absolute[1]["fields"], (json{{"headId", 0}, {"x", 0}, {"y", 65535}, {"buttons", 4}}));
    EXPECT_EQ(absolute[2]["fields"]["buttons"], 0);
    EXPECT_EQ(absolute[3]["fields"], (json{{"headId", 1}, {"x", 32768}, {"y", 32768}, {"buttons", 2}}));
    const auto wheels = rig.server()->received("Wheel");
    EXPECT_EQ(wheels[0]["fields"], (json{{"dx", 0}, {"dy", 2}, {"flags", 0}}));
    // A scroll with the last field set goes out with flag 1 and twelve times the distance: -5
    // becomes -60.
    EXPECT_EQ(wheels[1]["fields"], (json{{"dx", -60}, {"dy", 0}, {"flags", 1}}));

    rig.server()->send(remoting::FrameTile{0, remoting::FrameTile::Encoding::raw, 0, 0, 8, 4, solid(32, 1)});
    rig.server()->send(remoting::FrameEnd{1});
    ASSERT_TRUE(rig.server()->waitFor("FrameAck"));
    // Setting the preference only asks the server. Relative moves start once its PointerMode
    // answer has been handled, so the test waits for that before it sends one.
    pointer.setPrefersRelativePosition(true);
    ASSERT_TRUE(rig.server()->waitFor("PointerModeRequest"));
    rig.server()->send(remoting::PointerMode{true, true});
    ASSERT_TRUE(ClientRig::until([&] { return pointer.relativePositionActive(); }));
    ui::PointerEvent rel;
    rel.deltaX = 6;
    rel.deltaY = 4; // up, in points: two remote pixels at this scale
    rig.left->pointerEvent(rel);
    ASSERT_TRUE(rig.server()->waitFor("PointerRelative"));
    EXPECT_EQ(rig.server()->received("PointerRelative").at(0)["fields"], (json{{"dx", 3}, {"dy", -2}, {"buttons", 2}}));
}

} // namespace
