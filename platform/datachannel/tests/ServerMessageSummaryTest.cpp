/*
 * Checks summarize and the payload traits against what Python says about its own samples, and
 * makeClientMessage against messages built by hand. The fixture fetches the samples once; parse
 * turns a label into the expected kind, payload type and request id, and the decoded bytes must
 * agree with them. The two type lists carry the traits check over the payload types of the server
 * and the client side.
 */
#include "platform/datachannel/ServerMessageSummary.h"

#include "platform/datachannel/ClientMessagePayload.h"
#include "platform/datachannel/MakeClientMessage.h"
#include "platform/datachannel/MessageCoding.h"
#include "platform/datachannel/ServerMessagePayload.h"
#include "support/MessageSamples.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace platform::datachannel;
using namespace platform::datachannel::testsupport;

// A sample label of message_samples.py: "<side>:<depth>:<kind>:<payload type>:<request id as hex, or ->".
struct Label {
    std::string side;
    std::string depth;
    std::string kind;
    std::string payloadType;
    std::optional<std::string> requestId;
};

// Splits at the colons: server:full:LaunchApp:LaunchAppMessage:522d31 gives five parts, the last
// being the hex form of R-1. Hex digits contain no colon, so an id with a colon in it cannot add a
// part.
Label parse(const std::string &label) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon = label.find(':'); colon != std::string::npos; colon = label.find(':', start)) {
        parts.push_back(label.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(label.substr(start));
    EXPECT_EQ(parts.size(), 5u) << label;
    // EXPECT lets a badly formed label go on, so the resize keeps the five indexes below in range,
    // with empty strings for parts that were not there.
    parts.resize(5);
    Label result{parts[0], parts[1], parts[2], parts[3], std::nullopt};
    if (parts[4] != "-") {
        auto bytes = fromHex(parts[4]);
        result.requestId = std::string(bytes.begin(), bytes.end());
    }
    return result;
}

// Shares one sample list across the suite, so Python is asked once and not once per test. The
// tests only read it, which keeps them independent of their order.
class SummaryOfSamples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = new std::vector<LabelledBytes>(readLabelledBytes(runSamples("samples")));
    }
    static void TearDownTestSuite() {
        delete samples_;
        samples_ = nullptr;
    }

    // The full sample of each kind, by the kind's name.
    static std::map<std::string, std::pair<Label, std::vector<std::uint8_t>>> full(const std::string &side) {
        std::map<std::string, std::pair<Label, std::vector<std::uint8_t>>> found;
        for (const auto &sample : *samples_) {
            Label label = parse(sample.label);
            if (label.side == side && label.depth == "full") {
                // Taking the full form alone leaves one sample per kind; the form with just the
                // required fields would meet the same key.
                found.emplace(label.kind, std::make_pair(label, sample.bytes));
            }
        }
        return found;
    }

    static std::vector<LabelledBytes> *samples_;
};

std::vector<LabelledBytes> *SummaryOfSamples::samples_ = nullptr;

// Python knows which payload type each kind has (and the request id it put there); the summary must agree, for
// every kind, with every field set and with only the required ones.
TEST_F(SummaryOfSamples, NamesTheKindThePayloadTypeAndTheRequestIdOfEveryServerMessage) {
    int checked = 0;
    for (const auto &sample : *samples_) {
        Label label = parse(sample.label);
        if (label.side != "server") {
            continue;
        }
        SCOPED_TRACE(sample.label);
        auto summary = summarize(decodeServerMessage(sample.bytes));
        EXPECT_EQ(toString(summary.kind), label.kind);
        EXPECT_EQ(summary.payloadTypeName, label.payloadType);
        EXPECT_EQ(summary.requestId, label.requestId);
        ++checked;
    }
    // Guards against a loop that skipped everything: 23 kinds in two forms make 46 checks.
    EXPECT_EQ(checked, 2 * 23);
}

// Holds no data. Passing an empty TypeList as an argument lets checkTraits deduce the pack of
// payload types.
template <class... Payloads> struct TypeList {};

using ServerPayloads = TypeList<
    NotificationMessage,
    SwitchWindowMessage,
    LaunchAppMessage,
    UpdateWindowsMessage,
    GetWindowsMessage,
    SwitchUserModeMessage,
    GetUserModeMessage,
    GetImageBuilderCredentialsMessage,
    SetStorageOAuthCredentialsMessage,
    SetStowaDriveInformationMessage,
    RequestDisplayLogonFormMessage,
    LogonMessage,
    LogonResultMessage,
    SwitchUserMessage,
    AddApplicationsMessage,
    RemoveApplicationsMessage,
    ClearApplicationsMessage,
    NotifyUserProfileLoadStatusMessage,
    GetSupportedRegionalSettingsMessage,
    SetRegionalSettingsMessage,
    NotifyLifecycleHookStatusMessage,
    NotifyAppBlockStatusMessage,
    GetUserLogonCertificateMessage>;

using ClientPayloads = TypeList<
    LaunchAppRequest,
    SwitchWindowRequest,
    GetWindowsRequest,
    SwitchUserModeRequest,
    GetUserModeRequest,
    GetImageBuilderCredentialsRequest,
    SetStorageOAuthCredentialsRequest,
    SetStowaDriveInformationRequest,
    LogonRequest,
    SwitchUserRequest,
    SetRegionalSettingsRequest,
    GetSupportedRegionalSettingsRequest,
    SmartCardLogonRequest,
    GetUserLogonCertificateResponse>;

// The payload traits (kind, type name, member) of each type agree with the sample Python made for that kind.
template <template <class> class Traits, class Decode, class... Payloads>
void checkTraits(
    TypeList<Payloads...>,
    const std::map<std::string, std::pair<Label, std::vector<std::uint8_t>>> &byKind,
    Decode decode) {
    // Runs once per payload type. No argument carries that type, so the call has to name it
    // through template operator(). A failed ASSERT leaves just this lambda, and the fold goes on
    // with the next type.
    auto check = [&]<class Payload>() {
        using T = Traits<Payload>;
        SCOPED_TRACE(std::string(T::typeName));
        auto found = byKind.find(toString(T::kind));
        ASSERT_NE(found, byKind.end());
        EXPECT_EQ(found->second.first.payloadType, T::typeName);
        auto message = decode(found->second.second);
        // T::member points to the optional that holds this payload, so a trait naming the member
        // of another kind would find it empty.
        EXPECT_TRUE((message.*T::member).has_value());
    };
    (check.template operator()<Payloads>(), ...);
    // The lookups above catch a type without a sample; the equal counts catch a kind whose payload
    // type is absent from the list.
    EXPECT_EQ(sizeof...(Payloads), byKind.size());
}

TEST_F(SummaryOfSamples, PayloadTraitsAgreeWithTheKindsOfTheIdl) {
    checkTraits<ServerMessagePayload>(ServerPayloads{}, full("server"), [](const std::vector<std::uint8_t> &bytes) {
        return decodeServerMessage(bytes);
    });
    checkTraits<ClientMessagePayload>(ClientPayloads{}, full("client"), [](const std::vector<std::uint8_t> &bytes) {
        return decodeClientMessage(bytes);
    });
}

// For this kind the request id is an optional field of the payload, so a message without it is
// still usable and its summary has no id.
TEST(ServerMessageSummary, CertificateRequestOfTheAgentCarriesARequestIdOnlyWhenSet) {
    ServerMessage message{
        .messageType = ServerMessageType::GetUserLogonCertificate,
        .getUserLogonCertificateMessage = GetUserLogonCertificateMessage{}};
    EXPECT_EQ(summarize(message).requestId, std::nullopt);
    message.getUserLogonCertificateMessage->requestId = "R-1";
    EXPECT_EQ(summarize(message).requestId, "R-1");
}

// The payload's type alone selects the kind and the member to fill. In the second case the
// message's id R-2 and the payload's own id C-1 must stay apart.
TEST(MakeClientMessage, CarriesTheRequestAsTheOnlyPayloadOfItsKind) {
    EXPECT_EQ(
        makeClientMessage("R-1", LaunchAppRequest{.appId = "notepad"}),
        (ClientMessage{
            .messageType = ClientMessageType::LaunchApp,
            .requestId = "R-1",
            .launchAppReq = LaunchAppRequest{.appId = "notepad"}}));
    EXPECT_EQ(
        makeClientMessage("R-2", GetUserLogonCertificateResponse{.requestId = "C-1"}),
        (ClientMessage{
            .messageType = ClientMessageType::GetUserLogonCertificateResponse,
            .requestId = "R-2",
            .getUserLogonCertificateResponse = GetUserLogonCertificateResponse{.requestId = "C-1"}}));
}

} // namespace
