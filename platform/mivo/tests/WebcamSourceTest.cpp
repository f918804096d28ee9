/*
 * Checks the V4L2 camera listing against the machine the test runs on, and the YUYV to I420
 * conversion against bytes worked out by hand. The two listing tests ask hasVideoNodes() for
 * opposite answers, so one skips where the other runs.
 */
#include "platform/mivo/WebcamSource.h"
#include "platform/mivo/Webcam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace platform::mivo;

bool hasVideoNodes() {
    std::error_code error;
    // If /dev cannot be opened, the error_code overload gives the end iterator, so the answer is
    // false and not an exception.
    for (const auto &entry : std::filesystem::directory_iterator("/dev", error)) {
        if (entry.path().filename().string().rfind("video", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(V4l2Source, ListsNoCameraOnAMachineWithoutOne) {
    if (hasVideoNodes()) {
        GTEST_SKIP() << "this machine has /dev/video* nodes; the listing of real devices is checked instead";
    }
    EXPECT_TRUE(WebcamSource::v4l2()->devices().empty());
}

TEST(V4l2Source, NamesEachCaptureDeviceAsTheKernelDoes) {
    if (!hasVideoNodes()) {
        GTEST_SKIP() << "no V4L2 device here (/dev/video* is absent): nothing to list";
    }
    for (const auto &device : WebcamSource::v4l2()->devices()) {
        EXPECT_EQ(device.path, "/dev/video" + std::to_string(device.id));
        std::ifstream sys("/sys/class/video4linux/video" + std::to_string(device.id) + "/name");
        std::string name;
        // A device whose sysfs name cannot be read has only its path checked.
        if (std::getline(sys, name)) {
            EXPECT_EQ(device.name, name);
        }
    }
}

TEST(Webcam, YuyvBecomesI420WithTheChromaOfRowPairsAveraged) {
    const std::vector<unsigned> yuyv = {10, 100, 20, 200, 30, 110, 40, 210}; // 2 x 2: Y0 U Y1 V per row
    std::vector<std::byte> in;
    for (unsigned b : yuyv) {
        in.push_back(static_cast<std::byte>(b));
    }
    std::vector<std::byte> out(6);
    yuyvToI420(in, 2, 2, out);
    std::vector<unsigned> got;
    for (std::byte b : out) {
        got.push_back(std::to_integer<unsigned>(b));
    }
    // Luma keeps its row order; then U is (100 + 110) / 2 = 105 and V is (200 + 210) / 2 = 205.
    EXPECT_EQ(got, (std::vector<unsigned>{10, 20, 30, 40, 105, 205}));
}

} // namespace
