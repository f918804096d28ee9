#pragma once

#include "platform/mivo/WebcamDevice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform::mivo {

// One picture of a camera, valid during the call only: a JPEG as the device gave it (MJPEG), or packed YUYV 4:2:2.
struct WebcamPicture {
    enum class Format : std::uint8_t { jpeg, yuyv };
    Format format = Format::yuyv;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::byte> data;
};

// A capture under way; it ends (and its thread with it) when this goes.
class WebcamCapture {
public:
    virtual ~WebcamCapture() = default;
};

// Where cameras come from: the V4L2 capture devices, or a test's own.
class WebcamSource {
public:
    using PictureHandler = std::function<void(const WebcamPicture &picture)>;

    virtual ~WebcamSource() = default;
    [[nodiscard]] virtual std::vector<WebcamDevice> devices() = 0;
    // Pictures on the source's own thread until the capture goes; none when the device cannot be opened.
    [[nodiscard]] virtual std::unique_ptr<WebcamCapture> open(const WebcamDevice &device, PictureHandler handler) = 0;

    // The V4L2 capture devices (/dev/video* that answer VIDIOC_QUERYCAP with video capture and streaming).
    [[nodiscard]] static std::shared_ptr<WebcamSource> v4l2();
};

} // namespace platform::mivo
