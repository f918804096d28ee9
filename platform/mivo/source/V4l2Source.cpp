/*
 * Lists the V4L2 webcams under /dev and streams pictures from one of them. open() checks the
 * device and gives its descriptor to a V4l2Capture, whose start() agrees on a format, maps and
 * queues the driver's buffers, starts the stream and then a thread. That thread waits in poll()
 * for a filled buffer, lends it to the handler and queues it again. Destroying the capture wakes
 * the thread through an eventfd and joins it before the buffers are unmapped.
 */
#include "Log.h"

#include "platform/mivo/WebcamSource.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::mivo {

namespace {

int xioctl(int fd, unsigned long request, void *arg) {
    int r = 0;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// The device's capture capabilities, or none when it is no streaming capture device.
bool isCapture(int fd, v4l2_capability &cap) {
    std::memset(&cap, 0, sizeof cap);
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        return false;
    }
    // device_caps describes this very node, while capabilities covers the whole device, which may
    // have other nodes that capture no video.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

class V4l2Capture final : public WebcamCapture {
public:
    // Owns |fd| from here on, so a capture whose start() fails still closes it.
    V4l2Capture(int fd, WebcamSource::PictureHandler handler) : fd_(fd), handler_(std::move(handler)) {}

    ~V4l2Capture() override {
        if (thread_.joinable()) {
            // An eventfd takes 8 bytes. The write makes stop_ readable, which ends a poll() that
            // has no time-out; the thread must be gone before the memory it reads is unmapped.
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        (void)xioctl(fd_, VIDIOC_STREAMOFF, &type);
        for (auto &b : buffers_) {
            if (b.start != nullptr) {
                ::munmap(b.start, b.length);
            }
        }
        if (stop_ >= 0) {
            ::close(stop_);
        }
        ::close(fd_);
    }

    // On false the object may be half set up; the caller destroys it, and the destructor undoes
    // what was done.
    bool start() {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = 640;
        format.fmt.pix.height = 480;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // MJPEG as the device gives it, else YUYV.
        for (std::uint32_t pixel : {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}) {
            format.fmt.pix.pixelformat = pixel;
            // The driver may accept the call and put another format in place of the one asked for,
            // so the answer is compared too.
            if (xioctl(fd_, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixel) {
                break;
            }
        }
        const auto pixel = format.fmt.pix.pixelformat;
        if (pixel != V4L2_PIX_FMT_MJPEG && pixel != V4L2_PIX_FMT_YUYV) {
            return false;
        }
        jpeg_ = pixel == V4L2_PIX_FMT_MJPEG;
        // The size the driver settled on, which may differ from 640 x 480.
        width_ = format.fmt.pix.width;
        height_ = format.fmt.pix.height;
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver writes back how many buffers it granted. Fewer than two would leave it none
        // to fill while the handler reads the other.
        if (xioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count < 2) {
            return false;
        }
        buffers_.resize(std::min<std::uint32_t>(request.count, 8));
        for (std::uint32_t i = 0; i < buffers_.size(); ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) {
                return false;
            }
            void *p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED) {
                return false;
            }
            // Noted right after mapping, so that the destructor unmaps it if a later step fails.
            buffers_[i] = {p, b.length};
            if (xioctl(fd_, VIDIOC_QBUF, &b) != 0) {
                return false;
            }
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
            return false;
        }
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (stop_ < 0) {
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    void run() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            // After an interrupted poll() both revents are still 0, so the loop falls through to
            // the last test and polls again.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // Tested first, so that a stop wins over a waiting picture.
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                detail::log(LogLevel::warning, "webcam: the device went away");
                return;
            }
            if ((fds[0].revents & POLLIN) == 0) {
                continue;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            // The descriptor is non-blocking: with no buffer to take this fails instead of
            // hanging, and poll() waits again.
            if (xioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
                continue;
            }
            // Keeps the span below inside the mapped memory. A buffer that fails the test is still
            // queued again.
            if (b.index < buffers_.size() && b.bytesused <= buffers_[b.index].length) {
                WebcamPicture picture;
                picture.format = jpeg_ ? WebcamPicture::Format::jpeg : WebcamPicture::Format::yuyv;
                picture.width = width_;
                picture.height = height_;
                // Points into the driver's buffer without a copy. It is valid only during the
                // handler's call, as the buffer then goes back to be overwritten.
                picture.data = std::span(static_cast<const std::byte *>(buffers_[b.index].start), b.bytesused);
                handler_(picture);
            }
            (void)xioctl(fd_, VIDIOC_QBUF, &b);
        }
    }

    struct Buffer {
        void *start = nullptr;
        std::size_t length = 0;
    };

    int fd_;
    int stop_ = -1;
    // Called on the capture thread, so it must not destroy the capture, whose destructor joins
    // that thread.
    WebcamSource::PictureHandler handler_;
    std::vector<Buffer> buffers_;
    bool jpeg_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::thread thread_;
};

class V4l2Source final : public WebcamSource {
public:
    std::vector<WebcamDevice> devices() override {
        std::vector<WebcamDevice> out;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator("/dev", error)) {
            const auto name = entry.path().filename().string();
            // "video0" passes; "video" alone and "video0x" do not. At most 14 characters leave 9
            // digits, so the number is at most 999999999 and fits 32 bits.
            if (name.rfind("video", 0) != 0 || name.size() == 5 ||
                name.find_first_not_of("0123456789", 5) != std::string::npos || name.size() > 14) {
                continue;
            }
            const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            v4l2_capability cap{};
            if (isCapture(fd, cap)) {
                const auto *card = reinterpret_cast<const char *>(cap.card);
                // strnlen() stops at the end of the array should the name fill it without a
                // terminator.
                out.push_back(
                    {static_cast<std::uint32_t>(std::stoul(name.substr(5))),
                     std::string(card, ::strnlen(card, sizeof cap.card)),
                     entry.path().string()});
            }
            ::close(fd);
        }
        // Directory entries come in no particular order.
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return out;
    }

    std::unique_ptr<WebcamCapture> open(const WebcamDevice &device, PictureHandler handler) override {
        const int fd = ::open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        v4l2_capability cap{};
        // Tested again, since the path may have come to name another device after the listing. No
        // capture owns |fd| yet, so it is closed by hand.
        if (!isCapture(fd, cap)) {
            ::close(fd);
            return nullptr;
        }
        auto capture = std::make_unique<V4l2Capture>(fd, std::move(handler));
        if (!capture->start()) {
            return nullptr;
        }
        return capture;
    }
};

} // namespace

std::shared_ptr<WebcamSource> WebcamSource::v4l2() {
    return std::make_shared<V4l2Source>();
}

} // namespace platform::mivo
