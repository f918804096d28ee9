#pragma once

#include "platform/async/Observable.h"
#include "platform/mivo/ClientStatus.h"
#include "platform/mivo/WebcamDevice.h"
#include "platform/mivo/WebcamSource.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::mivo {

class SessionLink;

// The session's webcam: the local cameras (V4L2 unless a source is given), and one of them attached, whose pictures
// go to the server at most 30 a second (JPEG as the device gives it, else YUYV as zstd-compressed I420) while the
// server has it attached. Thread-safe; observers are called on the library's threads.
class Webcam {
public:
    static constexpr auto kMinInterval = std::chrono::milliseconds(33);

    explicit Webcam(std::shared_ptr<SessionLink> link);
    ~Webcam();
    Webcam(const Webcam &) = delete;
    Webcam &operator=(const Webcam &) = delete;

    [[nodiscard]] platform::async::Observable<ClientStatus> &currentStatus() { return status_; }
    [[nodiscard]] std::vector<WebcamDevice> devices();
    // Replaces the device attached before; false without a session that takes a webcam, or when the device
    // cannot be opened.
    bool attach(const WebcamDevice &device);
    bool detach();
    void setSource(std::shared_ptr<WebcamSource> source);

    // The library's side.
    void serverStatus(std::uint8_t status);
    void ended();

private:
    void picture(const WebcamPicture &picture);
    void stopCapture();

    std::shared_ptr<SessionLink> link_;
    platform::async::Observable<ClientStatus> status_{ClientStatus::notAvailable};
    std::mutex mutex_;
    std::shared_ptr<WebcamSource> source_;
    std::unique_ptr<WebcamCapture> capture_;
    std::optional<WebcamDevice> attached_;
    std::uint32_t sequence_ = 0;
    std::chrono::steady_clock::time_point lastSent_{};
    std::vector<std::byte> i420_;
    std::vector<std::byte> compressed_;
};

// Packed YUYV 4:2:2 of even sides into planar I420 (Y, then U and V at half size, chroma of row pairs averaged).
void yuyvToI420(std::span<const std::byte> yuyv, std::uint32_t width, std::uint32_t height, std::span<std::byte> out);

} // namespace platform::mivo
