// The file storage and the printer against a scripted server that sends what a hostile instance may.
#include "platform/mivo/Client.h"
#include "platform/mivo/Filestorage.h"

#include "support/ClientRig.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace platform::mivo;
using namespace platform::mivo::testsupport;
namespace remoting = platform::remoting;

// Bytes the server has received of the upload |requestId| (its chunks come in order).
std::uint64_t uploaded(const ScriptedServer &server, std::uint32_t requestId) {
    std::uint64_t bytes = 0;
    for (const auto &m : server.received("FileData")) {
        if (m["fields"]["requestId"] == requestId) {
            bytes += m["fields"]["data"].get<std::string>().size() / 2;
        }
    }
    return bytes;
}

// Waits until the client has handled all the server sent so far: its answer to a ping comes after.
bool settled(ScriptedServer &server, std::uint32_t ping) {
    server.send(remoting::Ping{ping, 0});
    return ClientRig::until([&] {
        for (const auto &m : server.received("Pong")) {
            if (m["fields"]["id"] == ping) {
                return true;
            }
        }
        return false;
    });
}

TEST(MivoDevices, AnUploadRunsAtMostFourMiBAheadOfItsAckWhereverTheAckFalls) {
    constexpr std::uint64_t window = 4u * 1024u * 1024u;
    constexpr std::uint64_t size = 6u * 1024u * 1024u + 3u;
    ::testsupport::TempFolder folder;
    const auto source = folder.path() / "big.bin";
    std::ofstream(source).close();
    std::filesystem::resize_file(source, size);

    ClientRig rig;
    // The scripted server writes every chunk down as JSON, slowly under the sanitizers: no keep-alive ends it then.
    Client::Timings timings;
    timings.keepAliveTimeout = std::chrono::seconds(60);
    rig.client->setTimings(timings);
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    std::mutex mutex;
    std::vector<std::optional<MivoError>> done;
    rig.client->filestorage().uploadFiles(
        std::vector<std::string>{source.string()},
        std::nullopt,
        [&](std::optional<MivoError> error) {
            std::lock_guard lock(mutex);
            done.push_back(std::move(error));
        },
        nullptr);
    auto server = rig.server();
    ASSERT_TRUE(server->waitFor("FileRequest"));
    const std::uint32_t id = server->received("FileRequest").at(0)["fields"]["requestId"];
    ASSERT_TRUE(settled(*server, 1));
    EXPECT_EQ(uploaded(*server, id), window) << "before any ack";

    // Acks on a chunk's end and off it: the client sends up to the window's end and no further.
    std::uint32_t ping = 2;
    for (const std::uint64_t ack : {std::uint64_t{1}, window - 1, window, window + 1, size}) {
        SCOPED_TRACE(ack);
        server->send(remoting::FileAck{id, ack});
        ASSERT_TRUE(settled(*server, ping++));
        EXPECT_EQ(uploaded(*server, id), std::min(size, ack + window));
    }
    server->send(remoting::FileResult{id, remoting::DeviceResult::done, {}});
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(mutex);
        return !done.empty();
    }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0]) << done[0]->description();
}

// A time stamp past what the clock holds (some 292 years of nanoseconds since 1970) is the clock's last, in plain
// entries and in typed items alike.
TEST(MivoDevices, AListingTakesEveryServerTimeStampUpToTheClocksEnd) {
    using Clock = std::chrono::system_clock;
    constexpr std::uint64_t lastMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count();
    const Clock::time_point last{std::chrono::milliseconds(lastMs)};
    struct Case {
        std::uint64_t modified;
        Clock::time_point want;
    };
    const Case cases[] = {
        {5000, Clock::time_point(std::chrono::milliseconds(5000))},
        {lastMs, last},
        {lastMs + 1, last},
        {std::uint64_t{1} << 63, last},
        {std::numeric_limits<std::uint64_t>::max(), last},
    };

    ClientRig rig;
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    std::mutex mutex;
    std::optional<std::vector<FilestorageItem>> listed;
    rig.client->filestorage().listFolder(std::string("docs"), [&](auto, auto items) {
        std::lock_guard lock(mutex);
        listed = items.value_or(std::vector<FilestorageItem>{});
    });
    auto server = rig.server();
    ASSERT_TRUE(server->waitFor("FileRequest"));
    const std::uint32_t id = server->received("FileRequest").at(0)["fields"]["requestId"];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string entry = "entry-" + std::to_string(i);
        const std::string item = "item-" + std::to_string(i);
        server->send(remoting::FileEntry{id, false, 0, cases[i].modified, entry, entry});
        remoting::FileItem typed;
        typed.requestId = id;
        typed.present = remoting::FileItem::kHasTimestamp;
        typed.modified = cases[i].modified;
        typed.name = item;
        typed.path = item;
        server->send(typed);
    }
    server->send(remoting::FileResult{id, remoting::DeviceResult::done, {}});
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(mutex);
        return listed.has_value();
    }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(listed->size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < listed->size(); ++i) {
        SCOPED_TRACE((*listed)[i].name);
        EXPECT_EQ((*listed)[i].timestamp, cases[i / 2].want);
    }
}

} // namespace
