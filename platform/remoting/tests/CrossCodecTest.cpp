#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"
#include "platform/testing/TempFolder.h"

#include "support/MalformedMessages.h"
#include "support/MessageJson.h"
#include "support/SampleMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#ifndef QUORVEL_SIM_REMOTING
#error "QUORVEL_SIM_REMOTING names the simulator's codec folder; the build gives it"
#endif

namespace {

using namespace platform::remoting;
using namespace platform::remoting::testsupport;
using Bytes = std::vector<std::byte>;

// The simulator's codec run on |file| (tools/sim/remoting/crosscheck.py); its JSON lines.
std::vector<nlohmann::json> crosscheck(const std::string &command, const std::filesystem::path &file) {
    std::string line =
        std::string(QUORVEL_PYTHON) + " " + QUORVEL_SIM_REMOTING + "/crosscheck.py " + command + " " + file.string();
    FILE *pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << line;
        return {};
    }
    std::string out;
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        lines.push_back(nlohmann::json::parse(text));
    }
    return lines;
}

void write(const std::filesystem::path &file, const Bytes &bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const char *faultName(ProtocolError::Fault fault) {
    using Fault = ProtocolError::Fault;
    switch (fault) {
        case Fault::truncated:
            return "truncated";
        case Fault::payloadTooLarge:
            return "payloadTooLarge";
        case Fault::unknownType:
            return "unknownType";
        case Fault::badHeader:
            return "badHeader";
        case Fault::badField:
            return "badField";
        case Fault::badText:
            return "badText";
        default:
            return "a fault only the session names";
    }
}

TEST(CrossCodec, TheSimulatorReadsEveryMessageTheClientWritesFieldForField) {
    ::testsupport::TempFolder folder;
    SampleMessages samples;
    Bytes all;
    std::vector<nlohmann::json> want;
    for (const Message &sample : samples.all()) {
        Bytes bytes = encodeMessage(sample);
        all.insert(all.end(), bytes.begin(), bytes.end());
        want.push_back(MessageJson::of(sample));
    }
    write(folder.path() / "messages", all);
    auto got = crosscheck("decode", folder.path() / "messages");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << want[i]["type"];
    }
}

TEST(CrossCodec, TheClientReadsEveryMessageTheSimulatorWritesFieldForField) {
    ::testsupport::TempFolder folder;
    auto want = crosscheck("samples", folder.path() / "messages");
    std::ifstream in(folder.path() / "messages", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MessageDecoder decoder(Sender::either);
    decoder.feed(std::as_bytes(std::span(raw.data(), raw.size())), true);
    std::vector<nlohmann::json> got;
    while (const Message *m = decoder.next()) {
        got.push_back(MessageJson::of(*m));
    }
    ASSERT_EQ(got.size(), want.size());
    std::vector<std::string> types;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << want[i]["type"];
        types.push_back(want[i]["type"]);
    }
    // The simulator's samples cover every type of the wire.
    for (std::uint16_t wire = 0; wire < 0x300; ++wire) {
        if (auto info = messageTypeInfo(wire)) {
            EXPECT_NE(std::find(types.begin(), types.end(), info->name), types.end()) << info->name;
        }
    }
}

TEST(CrossCodec, BothCodecsRefuseEveryMalformedMessageWithTheSameFault) {
    ::testsupport::TempFolder folder;
    nlohmann::json cases = nlohmann::json::array();
    std::vector<nlohmann::json> want;
    for (const MalformedCase &c : malformedCases()) {
        const char *sender = c.sender == Sender::client ? "client" : c.sender == Sender::server ? "server" : "either";
        cases.push_back({{"sender", sender}, {"hex", MessageJson::hex(c.bytes)}});
        want.push_back(faultName(c.fault));
    }
    std::ofstream(folder.path() / "cases") << cases.dump();
    auto got = crosscheck("check", folder.path() / "cases");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), want.size());
    auto all = malformedCases();
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[0][i], want[i]) << all[i].name;
    }
}

} // namespace
