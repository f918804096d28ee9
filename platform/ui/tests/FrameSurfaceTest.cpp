#include "platform/ui/FrameSurface.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace {

using namespace platform::ui;

std::shared_ptr<FrameSurface> surfaceOf(std::uint32_t width, std::uint32_t height, Size shown) {
    auto s = std::make_shared<FrameSurface>(Rect{{0, 0}, shown});
    s->buffer()->lock().resize(width, height);
    return s;
}

TEST(FrameSurface, MapsViewPointsOntoRemotePixels) {
    auto s = surfaceOf(8, 4, {16, 8});
    struct Case {
        const char *name;
        Point at;
        std::optional<FrameSurface::PixelPoint> want;
    };
    const Case kCases[] = {
        {"lower left", {0, 0}, FrameSurface::PixelPoint{0, 3}},
        {"top left", {0, 7.9}, FrameSurface::PixelPoint{0, 0}},
        {"top right", {15.9, 7.9}, FrameSurface::PixelPoint{7, 0}},
        {"middle", {8, 4}, FrameSurface::PixelPoint{4, 2}},
        {"outside", {16, 4}, std::nullopt},
        {"below", {3, -1}, std::nullopt},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s->pixelAt(c.at), c.want);
    }
    EXPECT_DOUBLE_EQ(s->scale(), 2);
    EXPECT_FALSE(std::make_shared<FrameSurface>(Rect{{0, 0}, {4, 4}})->pixelAt({1, 1}).has_value());
}

TEST(FrameSurface, ScalesTheCursorImageAndItsHotSpotWithThePixelsOnEachAxis) {
    auto s = surfaceOf(8, 4, {16, 8});
    std::vector<std::uint8_t> bgra(2 * 2 * 4);
    bgra[0] = 1; // the top-left pixel's blue
    s->setCursor(Cursor::fromBgra(bgra, 2, 2, {1, 1}));
    const auto shown = s->scaledCursor();
    ASSERT_EQ(shown->kind(), Cursor::Kind::image);
    EXPECT_EQ(shown->image()->width(), 4);
    EXPECT_EQ(shown->image()->height(), 4);
    EXPECT_EQ(shown->hotSpot(), (Point{2, 2}));
    EXPECT_EQ(shown->image()->rgba()[(1 * 4 + 1) * 4 + 2], 1); // blue lands in the RGBA image's third byte
    EXPECT_EQ(shown->image()->rgba()[(2 * 4 + 2) * 4 + 2], 0);
    s->setCursor(Cursor::hidden());
    EXPECT_EQ(s->scaledCursor(), Cursor::hidden());
    s->setCursor(nullptr);
    EXPECT_TRUE(s->cursor()->isArrow());
    EXPECT_THROW((void)Cursor::fromBgra(bgra, 2, 2, {2, 0}), std::invalid_argument);
    EXPECT_THROW((void)Cursor::fromBgra(std::vector<std::uint8_t>(3), 2, 2, {0, 0}), std::invalid_argument);

    // A remote cursor of 32 x 32 with its hot spot at (4, 4) over 3840 x 2160 pixels shown at 1920 x 1080 points.
    auto big = surfaceOf(3840, 2160, {1920, 1080});
    big->setCursor(
        std::make_shared<Cursor>(std::make_shared<Image>(32, 32, std::vector<std::uint8_t>(32 * 32 * 4)), Point{4, 4}));
    const auto half = big->scaledCursor();
    EXPECT_EQ(half->image()->width(), 16);
    EXPECT_EQ(half->image()->height(), 16);
    EXPECT_EQ(half->hotSpot(), (Point{2, 2}));
}

TEST(FrameSurface, ARebuildGivesAFreshBufferAndFreesTheOldOnceBothHoldersLetGo) {
    auto s = std::make_shared<FrameSurface>(Rect{{0, 0}, {960, 540}});
    ASSERT_TRUE(s->rebuild(1920, 1080));
    {
        auto pixels = s->buffer()->lock();
        EXPECT_EQ(pixels.stride(), 7680u);
        EXPECT_EQ(pixels.stride() * pixels.height(), 8294400u);
        EXPECT_TRUE(std::all_of(pixels.data(), pixels.data() + 8294400, [](std::byte b) { return b == std::byte{0}; }));
    }
    std::weak_ptr<FrameBuffer> old = s->buffer();
    auto producer = s->buffer(); // the library's hold on the address it was given
    void *address = producer->address();
    ASSERT_TRUE(s->rebuild(1919.7, 3));
    EXPECT_FALSE(old.expired());
    producer.reset();
    EXPECT_TRUE(old.expired());
    EXPECT_NE(s->buffer()->address(), nullptr);
    EXPECT_NE(s->buffer()->address(), address);
    EXPECT_EQ(s->buffer()->lock().width(), 1919u);

    struct Refused {
        const char *name;
        double width;
        double height;
    };
    const Refused kRefused[] = {
        {"not a number", std::nan(""), 10},
        {"infinite", 10, INFINITY},
        {"negative", -1, 10},
        {"too wide", 16385, 1},
        {"overflowing", 1e300, 1e300},
    };
    for (const auto &r : kRefused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(s->rebuild(r.width, r.height));
        EXPECT_EQ(s->buffer()->lock().width(), 1919u);
    }
    EXPECT_EQ(s->rebuilds(), 2u);
}

TEST(FrameSurface, AFrameWrittenOffTheMainThreadAsksForOneRedrawAtATime) {
    auto s = surfaceOf(4, 4, {4, 4});
    std::thread decoder([buffer = s->buffer()] {
        for (int i = 0; i < 50; ++i) {
            {
                auto pixels = buffer->lock();
                pixels.data()[0] = std::byte(i);
            }
            buffer->frameCompleted();
        }
    });
    decoder.join();
    EXPECT_EQ(s->buffer()->framesCompleted(), 50u);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return s->redrawsRequested() > 0; }, std::chrono::seconds(5)));
    EXPECT_LT(s->redrawsRequested(), 50u); // coalesced while the main thread was away
    EXPECT_EQ(s->buffer()->snapshot().pixels[0], std::byte{49});
}

// Frames of tiles that overlap, cover part of the picture or all of it, on a grid or anywhere, over a picture shown
// before them, and a size that changes and changes back: after each frame the shown pixels are what one buffer
// written tile by tile holds at the frame's end, and while a frame is written they are still the frame before.
TEST(FrameBuffer, ShowsEachFrameWholeAsItsTilesLeftIt) {
    using Area = FrameBuffer::Area;
    std::mt19937 random(54);
    auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    FrameBuffer buffer;
    std::uint32_t width = 40;
    std::uint32_t height = 20;
    std::vector<std::byte> written; // the one buffer, written tile by tile
    {
        // A picture shown at the first frame's size already, which the first frame draws over.
        auto pixels = buffer.lock();
        pixels.resize(width, height);
        for (std::size_t i = 0; i < pixels.stride() * height; ++i) {
            pixels.data()[i] = static_cast<std::byte>(i % 251);
        }
        written.assign(pixels.data(), pixels.data() + pixels.stride() * height);
    }
    std::vector<std::byte> shown = written; // what the one buffer held at the last frame's end
    int sized = 1;                          // the first frame at this size
    for (int frame = 1; frame <= 400; ++frame) {
        SCOPED_TRACE(frame);
        // Frame 151 comes back to the size of the pixels that frame 150 gave back to the writer.
        const bool small = frame == 150 || frame >= 300;
        if (width != (small ? 24u : 40u)) {
            width = small ? 24 : 40;
            height = small ? 30 : 20;
            written.assign(std::size_t{width} * height * 4, std::byte{0});
            sized = frame;
        }
        const std::uint32_t tiles = 1 + below(6);
        for (std::uint32_t t = 0; t < tiles; ++t) {
            Area area;
            // The first two frames at a size have no tile over all of them: what lies under their tiles is seen.
            switch (below(frame - sized < 2 ? 3 : 4)) {
                case 0: // the grid of 8 x 4 a stream of whole frames would use
                    area = {8 * below(width / 8), 4 * below(height / 4), 8, 4};
                    break;
                case 3:
                    area = {0, 0, width, height};
                    break;
                default: {
                    const auto x = below(width);
                    const auto y = below(height);
                    area = {x, y, 1 + below(width - x), 1 + below(height - y)};
                    break;
                }
            }
            const auto value = static_cast<std::byte>(1 + below(255));
            {
                auto tile = buffer.writeTile(width, height, area);
                ASSERT_EQ(tile.width(), width);
                for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
                    const std::size_t at = row * tile.stride() + std::size_t{area.x} * 4;
                    std::fill_n(tile.data() + at, std::size_t{area.width} * 4, value);
                    std::fill_n(written.data() + at, std::size_t{area.width} * 4, value);
                }
            }
            ASSERT_EQ(buffer.snapshot().pixels, shown) << "a frame showed before its end";
        }
        buffer.publishFrame();
        const auto snapshot = buffer.snapshot();
        ASSERT_EQ(snapshot.width, width);
        ASSERT_EQ(snapshot.height, height);
        ASSERT_EQ(snapshot.pixels, written);
        shown = written;
    }
    EXPECT_EQ(buffer.framesCompleted(), 400u);
}

// A reader that mirrors the shown pixels (as the texture does) copies only what changed since it last looked, which
// is every one to three frames: its copy always equals the shown pixels, through size changes and tiles placed for
// writers without the lock. A frame written through the address names no areas: all of it changed.
TEST(FrameBuffer, AMirrorUpdatedFromTheChangedAreasStaysEqualToTheShownPixels) {
    using Area = FrameBuffer::Area;
    std::mt19937 random(58);
    auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    FrameBuffer buffer;
    std::vector<std::byte> mirror;
    std::uint32_t mirrorWidth = 0;
    std::uint32_t width = 32;
    std::uint32_t height = 16;
    std::size_t partialLooks = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        SCOPED_TRACE(frame);
        if (frame % 100 == 0) {
            width = width == 32 ? 20 : 32;
            height = height == 16 ? 24 : 16;
        }
        {
            const std::uint32_t tiles = 1 + below(4);
            for (std::uint32_t t = 0; t < tiles; ++t) {
                const auto x = below(width);
                const auto y = below(height);
                const Area area{x, y, 1 + below(width - x), 1 + below(height - y)};
                const auto value = static_cast<std::byte>(1 + below(255));
                std::byte *data = nullptr;
                std::size_t stride = 0;
                std::optional<FrameBuffer::TileWrite> write;
                if (t % 2 == 0) {
                    write.emplace(buffer.writeTile(width, height, area));
                    data = write->data();
                    stride = write->stride();
                } else if (t == 1) {
                    const auto place = buffer.placeTile(width, height, area);
                    data = place.data;
                    stride = place.stride;
                } else {
                    continue; // placed areas may not overlap: one a frame
                }
                for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
                    std::fill_n(data + row * stride + std::size_t{area.x} * 4, std::size_t{area.width} * 4, value);
                }
            }
        }
        buffer.publishFrame();
        if (below(3) != 0) {
            continue; // the reader looks only now and then
        }
        auto pixels = buffer.lock();
        if (pixels.allChanged() || pixels.width() != mirrorWidth) {
            mirror.assign(pixels.data(), pixels.data() + pixels.stride() * pixels.height());
            mirrorWidth = pixels.width();
        } else {
            ++partialLooks;
            for (const Area &area : pixels.changedAreas()) {
                for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
                    const std::size_t at = row * pixels.stride() + std::size_t{area.x} * 4;
                    std::copy_n(pixels.data() + at, std::size_t{area.width} * 4, mirror.data() + at);
                }
            }
        }
        pixels.forgetChanges();
        ASSERT_EQ(mirror, std::vector<std::byte>(pixels.data(), pixels.data() + pixels.stride() * pixels.height()));
    }
    EXPECT_GT(partialLooks, 50u) << "the reader always copied everything";

    FrameBuffer addressed;
    addressed.lock().resize(4, 4);
    addressed.lock().forgetChanges();
    addressed.frameCompleted();
    EXPECT_TRUE(addressed.lock().allChanged());
}

} // namespace
