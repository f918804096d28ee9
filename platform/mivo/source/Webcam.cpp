#include "platform/mivo/Webcam.h"

#include "Log.h"
#include "SessionLink.h"

#include <zstd.h>

namespace platform::mivo {

namespace remoting = platform::remoting;

void yuyvToI420(std::span<const std::byte> yuyv, std::uint32_t width, std::uint32_t height, std::span<std::byte> out) {
    const std::size_t w = width;
    const std::size_t h = height;
    std::byte *y = out.data();
    std::byte *u = y + w * h;
    std::byte *v = u + w * h / 4;
    auto at = [&](std::size_t row, std::size_t x) { return std::to_integer<unsigned>(yuyv[row * w * 2 + x]); };
    for (std::size_t row = 0; row < h; ++row) {
        for (std::size_t x = 0; x < w; ++x) {
            y[row * w + x] = yuyv[row * w * 2 + x * 2];
        }
    }
    for (std::size_t row = 0; row < h; row += 2) {
        for (std::size_t x = 0; x < w; x += 2) {
            const std::size_t c = (row / 2) * (w / 2) + x / 2;
            u[c] = static_cast<std::byte>((at(row, x * 2 + 1) + at(row + 1, x * 2 + 1) + 1) / 2);
            v[c] = static_cast<std::byte>((at(row, x * 2 + 3) + at(row + 1, x * 2 + 3) + 1) / 2);
        }
    }
}

Webcam::Webcam(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

Webcam::~Webcam() {
    stopCapture();
}

void Webcam::setSource(std::shared_ptr<WebcamSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

std::vector<WebcamDevice> Webcam::devices() {
    std::shared_ptr<WebcamSource> source;
    {
        std::lock_guard lock(mutex_);
        if (!source_) {
            source_ = WebcamSource::v4l2();
        }
        source = source_;
    }
    return source->devices();
}

bool Webcam::attach(const WebcamDevice &device) {
    if (!link_->connected()) {
        return false;
    }
    stopCapture();
    std::shared_ptr<WebcamSource> source;
    {
        std::lock_guard lock(mutex_);
        if (!source_) {
            source_ = WebcamSource::v4l2();
        }
        source = source_;
    }
    if (!link_->send(remoting::WebcamAttach{true, device.id, device.name.substr(0, 256)})) {
        return false;
    }
    auto capture = source->open(device, [this](const WebcamPicture &p) { picture(p); });
    if (!capture) {
        detail::log(LogLevel::warning, "webcam: the device cannot be opened");
        (void)link_->send(remoting::WebcamAttach{false, 0, {}});
        return false;
    }
    std::lock_guard lock(mutex_);
    attached_ = device;
    capture_ = std::move(capture);
    detail::log(LogLevel::info, "webcam: attached");
    return true;
}

bool Webcam::detach() {
    stopCapture();
    return link_->send(remoting::WebcamAttach{false, 0, {}});
}

void Webcam::stopCapture() {
    std::unique_ptr<WebcamCapture> capture;
    {
        std::lock_guard lock(mutex_);
        capture = std::move(capture_);
        attached_.reset();
    }
    capture.reset(); // joins the capture's thread, outside the lock its pictures take
}

void Webcam::picture(const WebcamPicture &p) {
    const auto status = status_.value();
    if (status != ClientStatus::attached && status != ClientStatus::active) {
        return; // not yet (or no longer) the server's
    }
    if (p.width == 0 || p.height == 0 || p.width > 4096 || p.height > 4096 || p.data.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!attached_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (sequence_ > 0 && now - lastSent_ < kMinInterval) {
        return; // over the rate
    }
    remoting::WebcamFrame frame;
    frame.width = static_cast<std::uint16_t>(p.width);
    frame.height = static_cast<std::uint16_t>(p.height);
    if (p.format == WebcamPicture::Format::jpeg) {
        frame.format = remoting::WebcamFrame::Format::jpeg;
        frame.data = p.data;
    } else {
        if (p.width % 2 != 0 || p.height % 2 != 0 || p.data.size() != std::size_t{p.width} * p.height * 2) {
            return;
        }
        frame.format = remoting::WebcamFrame::Format::i420;
        i420_.resize(frame.i420Bytes());
        yuyvToI420(p.data, p.width, p.height, i420_);
        compressed_.resize(ZSTD_compressBound(i420_.size()));
        const std::size_t n = ZSTD_compress(compressed_.data(), compressed_.size(), i420_.data(), i420_.size(), 1);
        if (ZSTD_isError(n) != 0) {
            return;
        }
        frame.data = std::span<const std::byte>(compressed_.data(), n);
    }
    frame.sequence = sequence_ + 1;
    if (link_->send(frame)) {
        ++sequence_;
        lastSent_ = now;
    }
}

void Webcam::serverStatus(std::uint8_t status) {
    if (status_.value() != static_cast<ClientStatus>(status)) {
        status_.set(static_cast<ClientStatus>(status));
    }
}

void Webcam::ended() {
    stopCapture();
    serverStatus(0);
}

} // namespace platform::mivo
