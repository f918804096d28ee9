// The library's webcam against the simulator's instance, fed by a camera of the test's own (no V4L2 device here).
#include "DeviceSession.h"

#include "platform/mivo/Webcam.h"

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

using namespace devicetest;
using platform::mivo::ClientStatus;
using platform::mivo::WebcamCapture;
using platform::mivo::WebcamDevice;
using platform::mivo::WebcamPicture;
using platform::mivo::WebcamSource;

// Pictures of one colour (YUYV) or one JPEG, as fast as the library takes them, until the capture goes.
class FakeSource final : public WebcamSource {
public:
    std::vector<WebcamDevice> devices() override { return {{3, "Fake Camera", "fake:3"}, {9, "Fake JPEG", "fake:9"}}; }

    // The device id picks the picture kind: 9 gives JPEG, any other id YUYV. The count lets a test
    // check how many captures were opened.
    std::unique_ptr<WebcamCapture> open(const WebcamDevice &device, PictureHandler handler) override {
        opened.fetch_add(1);
        return std::make_unique<Capture>(device.id == 9, std::move(handler));
    }

    // The explicit lengths fix the byte counts, 4 + 9 + 2 = 15. The text is a literal of its own
    // because its leading "fa" would otherwise be read as part of the hex escape before it.
    static std::string jpeg() { return std::string("\xFF\xD8\xFF\xE0", 4) + "fake jpeg" + std::string("\xFF\xD9", 2); }
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;

    std::atomic<int> opened{0};

private:
    class Capture final : public WebcamCapture {
    public:
        // The thread starts in the constructor's body, when the mutex, the condition variable and
        // stop_ are already initialised. It owns the handler and both picture buffers.
        Capture(bool jpeg, PictureHandler handler) {
            thread_ = std::thread([this, jpeg, handler = std::move(handler)] {
                std::vector<std::byte> yuyv(kWidth * kHeight * 2);
                // Four bytes hold two pixels as Y U Y V: each pixel has its own brightness, and
                // the pair shares one U and one V.
                for (std::size_t i = 0; i < yuyv.size(); i += 4) {
                    yuyv[i] = yuyv[i + 2] = std::byte{0x50};
                    yuyv[i + 1] = std::byte{0x60};
                    yuyv[i + 3] = std::byte{0x70};
                }
                const std::string j = FakeSource::jpeg();
                std::unique_lock lock(mutex_);
                while (!stop_) {
                    WebcamPicture p;
                    p.width = kWidth;
                    p.height = kHeight;
                    p.format = jpeg ? WebcamPicture::Format::jpeg : WebcamPicture::Format::yuyv;
                    // The picture only points into the thread's buffers, which outlive every
                    // handler call made from this loop.
                    p.data = jpeg ? std::as_bytes(std::span(j.data(), j.size())) : std::span<const std::byte>(yuyv);
                    // The handler runs without the lock, so the destructor can set stop_ while a
                    // picture is being delivered instead of waiting for the lock.
                    lock.unlock();
                    handler(p);
                    lock.lock();
                    // A camera's pace, so that the rate limit has something to limit.
                    wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stop_; });
                }
            });
        }
        // Setting stop_ under the mutex means the wake-up cannot slip in between the thread's
        // check and its wait. The join then lets a handler call in progress finish, so no picture
        // is delivered after destruction.
        ~Capture() override {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }

    private:
        std::mutex mutex_;
        std::condition_variable wake_;
        bool stop_ = false;
        std::thread thread_;
    };
};

// Asks for the events anew on each call, so polling it with until() sees the list grow. Frames of
// all cameras attached in the session are in it, in event order.
std::vector<Value> frames() {
    std::vector<Value> out;
    for (const auto &e : deviceEvents()) {
        if (*e.find("event")->ifString() == "webcamFrame") {
            out.push_back(e);
        }
    }
    return out;
}

TEST(MivoWebcam, AnAttachedCameraSendsItsPicturesAndADetachStopsThem) {
    DeviceSession s;
    auto source = std::make_shared<FakeSource>();
    auto &webcam = s.client->webcam();
    webcam.setSource(source);
    ASSERT_TRUE(until([&] { return webcam.currentStatus().value() == ClientStatus::available; }));
    const auto devices = webcam.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "Fake Camera");

    std::mutex mutex;
    std::vector<ClientStatus> changes;
    // Registered after the status became available and before the attach, so the first change
    // recorded is the attaching one. The mutex guards the list against the observer while the test
    // reads it.
    auto token = webcam.currentStatus().observe([&](ClientStatus, ClientStatus now) {
        std::lock_guard lock(mutex);
        changes.push_back(now);
    });
    ASSERT_TRUE(webcam.attach(devices[0]));
    ASSERT_TRUE(until([&] { return frames().size() >= 3; }));
    const auto first = frames();
    EXPECT_EQ(*first[0].find("format")->ifInteger(), 1);
    EXPECT_EQ(*first[0].find("width")->ifInteger(), 64);
    EXPECT_EQ(*first[0].find("height")->ifInteger(), 48);
    // The expected bytes are planar with quarter-size colour planes: 3072 of Y, then 768 of U and
    // 768 of V, 4608 in all against the 6144 of the YUYV picture. One flat colour makes the result
    // independent of how rows are averaged.
    std::string planes(64 * 48, '\x50');
    planes += std::string(64 * 48 / 4, '\x60') + std::string(64 * 48 / 4, '\x70');
    EXPECT_EQ(*first[0].find("sha256")->ifString(), sha256(planes));
    // Sequence numbers start at 1 and have no gaps, so a lost or repeated frame fails here.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(*first[i].find("sequence")->ifInteger(), static_cast<std::int64_t>(i + 1));
    }

    // Another camera replaces it; its JPEG goes as it came.
    ASSERT_TRUE(webcam.attach(devices[1]));
    // Frames of the first camera may still arrive after the switch, so the test waits for the
    // newest one to have format 0, the JPEG.
    ASSERT_TRUE(until([&] {
        const auto all = frames();
        return !all.empty() && *all.back().find("format")->ifInteger() == 0;
    }));
    EXPECT_EQ(*frames().back().find("sha256")->ifString(), sha256(FakeSource::jpeg()));

    ASSERT_TRUE(webcam.detach());
    ASSERT_TRUE(until([&] { return webcam.currentStatus().value() == ClientStatus::available; }));
    const auto settled = frames().size();
    // After the server's "available" no frame is sent: one more round trip shows none came.
    (void)control("POST", "smartcard", R"({"status": 2})");
    EXPECT_EQ(frames().size(), settled);
    std::vector<std::string> attaches;
    for (const auto &e : deviceEvents()) {
        if (*e.find("event")->ifString() == "webcamAttach") {
            attaches.push_back(*e.find("name")->ifString());
        }
    }
    // A detach shows up as an attach with an empty name. Only one is expected, at the end:
    // replacing a camera sends none in between.
    EXPECT_EQ(attaches, (std::vector<std::string>{"Fake Camera", "Fake JPEG", ""}));
    {
        // Only the first three changes and the last are fixed; those around the switch of cameras
        // are left open.
        std::lock_guard lock(mutex);
        ASSERT_GE(changes.size(), 3u);
        EXPECT_EQ(changes[0], ClientStatus::attaching);
        EXPECT_EQ(changes[1], ClientStatus::attached);
        EXPECT_EQ(changes[2], ClientStatus::active);
        EXPECT_EQ(changes.back(), ClientStatus::available);
    }
    EXPECT_EQ(source->opened.load(), 2);
}

// The source offers a picture about every 5 ms, so without a limit ten would take roughly 45 ms,
// while the limit makes it at least 297 ms. The clock starts before the attach, so a slow machine
// only lengthens the measured time and cannot fail the check.
TEST(MivoWebcam, PicturesAreSentAtMostThirtyASecond) {
    DeviceSession s;
    auto source = std::make_shared<FakeSource>();
    s.client->webcam().setSource(source);
    ASSERT_TRUE(until([&] { return s.client->webcam().currentStatus().value() == ClientStatus::available; }));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.client->webcam().attach(source->devices()[0]));
    ASSERT_TRUE(until([&] { return frames().size() >= 10; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Ten frames, nine intervals of at least 33 ms each.
    EXPECT_GE(elapsed, 9 * platform::mivo::Webcam::kMinInterval);
}

} // namespace
