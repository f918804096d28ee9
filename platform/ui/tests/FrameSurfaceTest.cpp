#include "platform/ui/FrameSurface.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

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

TEST(FrameSurface, ScalesTheCursorImageAndItsHotSpotWithThePixels) {
    auto s = surfaceOf(8, 4, {16, 8});
    std::vector<std::byte> bgra(2 * 2 * 4);
    bgra[0] = std::byte{1}; // the top-left pixel
    s->setCursor(SurfaceCursor::image(2, 2, 1, 1, bgra));
    const auto shown = s->scaledCursor();
    ASSERT_EQ(shown.kind(), SurfaceCursor::Kind::image);
    EXPECT_EQ(shown.width(), 4u);
    EXPECT_EQ(shown.height(), 4u);
    EXPECT_EQ(shown.hotX(), 2u);
    EXPECT_EQ(shown.pixels()[(1 * 4 + 1) * 4], std::byte{1});
    EXPECT_EQ(shown.pixels()[(2 * 4 + 2) * 4], std::byte{0});
    s->setCursor(SurfaceCursor::hidden());
    EXPECT_EQ(s->scaledCursor(), SurfaceCursor::hidden());
    EXPECT_THROW((void)SurfaceCursor::image(2, 2, 2, 0, bgra), std::invalid_argument);
    EXPECT_THROW((void)SurfaceCursor::image(2, 2, 0, 0, std::vector<std::byte>(3)), std::invalid_argument);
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

} // namespace
