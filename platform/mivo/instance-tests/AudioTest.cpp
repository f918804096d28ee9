// The library's audio against the simulator's instance and a PulseAudio daemon of the test's own: the instance's tone
// plays into a null sink, whose monitor gives it back, and feeds the microphone that reaches the instance.
#include "DeviceSession.h"
#include "PulseDaemon.h"

#include "platform/core/CloseOnExec.h"
#include "platform/mivo/Audio.h"
#include "platform/mivo/Smartcard.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace devicetest;
using platform::mivo::ClientStatus;

TEST(MivoAudio, TheInstancesTonePlaysAndTheMicrophoneReachesTheInstance) {
    auto &daemon = PulseDaemon::shared();
    if (!daemon.running()) {
        GTEST_SKIP() << "no PulseAudio daemon could be started here: " << daemon.why();
    }
    ::setenv("PULSE_SERVER", daemon.server().c_str(), 1);
    DeviceSession s;
    auto &audio = s.client->audio();
    ASSERT_TRUE(until([&] {
        return audio.playbackStatus().value() == ClientStatus::available &&
               audio.recordingStatus().value() == ClientStatus::available;
    }));
    // The memory libpulse shares with the server reaches no process the program starts (a web engine's).
    std::vector<std::string> sharedMemory;
    for (const auto &descriptor : platform::core::inheritableDescriptors()) {
        if (descriptor.target.find("memfd:") != std::string::npos) {
            sharedMemory.push_back(std::to_string(descriptor.fd) + " -> " + descriptor.target);
        }
    }
    EXPECT_EQ(sharedMemory, std::vector<std::string>{});
    audio.setPlaybackVolume(1.0);
    (void)control("POST", "tone", R"({"frequency": 440, "seconds": 8})");

    // The sink's monitor hears the tone: at most 6 s of listening, judged on the last 0.5 s of sound.
    double heard = 0;
    for (int round = 0; round < 12 && std::abs(heard - 440) > 3; ++round) {
        heard = toneFrequency(recordMonitor(daemon.server(), 25));
    }
    EXPECT_NEAR(heard, 440, 3);

    // The microphone (the monitor is the default source) goes out only while it is on.
    EXPECT_EQ(control("GET", "log").find("devices")->find("microphonePackets")->ifInteger() != nullptr, true);
    ASSERT_TRUE(audio.setMicrophone(true));
    ASSERT_TRUE(until([&] { return audio.recordingStatus().value() == ClientStatus::active; }));
    double micFrequency = 0;
    ASSERT_TRUE(until([&] {
        const auto log = control("GET", "log");
        const auto *f = log.find("devices")->find("microphoneFrequency");
        micFrequency = f->ifReal() != nullptr ? *f->ifReal() : 0;
        return *log.find("devices")->find("microphonePackets")->ifInteger() >= 50 && std::abs(micFrequency - 440) < 5;
    })) << micFrequency;
    ASSERT_TRUE(audio.setMicrophone(false));
    ASSERT_TRUE(until([&] { return audio.recordingStatus().value() == ClientStatus::available; }));
    const auto events = deviceEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(*events[events.size() - 2].find("on")->ifInteger(), 1);
    EXPECT_EQ(*events.back().find("on")->ifInteger(), 0);
    ::unsetenv("PULSE_SERVER");
}

TEST(MivoAudio, WithoutASoundServerTheStatusesSayNotAvailableAndNothingHangs) {
    testsupport::TempFolder nowhere;
    ::setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "none").string()).c_str(), 1);
    DeviceSession s;
    std::atomic<bool> card{false};
    auto token = s.client->smartcard().smartcardStatus().observe([&](auto, auto) { card = true; });
    // The instance's audio statuses came before this, on the same connection.
    (void)control("POST", "smartcard", R"({"status": 2})");
    ASSERT_TRUE(until([&] { return card.load(); }));
    EXPECT_EQ(s.client->audio().playbackStatus().value(), ClientStatus::notAvailable);
    EXPECT_EQ(s.client->audio().recordingStatus().value(), ClientStatus::notAvailable);
    EXPECT_FALSE(s.client->audio().setMicrophone(true));
    (void)control("POST", "tone", R"({"frequency": 440, "seconds": 0.2})"); // dropped, nowhere to play
    ::unsetenv("PULSE_SERVER");
}

} // namespace
