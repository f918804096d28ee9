/*
 * Checks the data-channel codec from two sides: against a Python codec reached through runSamples,
 * and against hand-written messages at the edges of the format. With Python, bytes travel as
 * labelled lines in both directions, and the label tells which message a line holds. The
 * hand-written cases pin the Reason a failure carries, the limits on bytes and elements, and the
 * texts that must survive a round trip. Failures are compared through failureOf or a catch of
 * MessageCodingError, so an exception of another type escapes and fails the test.
 */
#include "platform/datachannel/MessageCoding.h"

#include "MessageLimits.h"
#include "platform/datachannel/MessageCodingError.h"
#include "platform/datachannel/ServerMessageSummary.h"
#include "support/MessageSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace platform::datachannel;
using namespace platform::datachannel::testsupport;
using Reason = MessageCodingError::Reason;

// Takes a string_view so that a std::string with a NUL inside keeps its full length; a plain const
// char * is cut at its first NUL.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// The reason of the MessageCodingError that |call| throws; none when it throws nothing.
std::optional<Reason> failureOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const MessageCodingError &error) {
        return error.reason();
    }
    // nullopt equals no Reason, so a test that expects one fails when the call succeeds.
    return std::nullopt;
}

// Python writes one message per kind (every field set, then only the required ones); we read each and write it
// back; Python reads ours and compares field for field with what it wrote.
TEST(MessageCodingWithPython, EveryKindWrittenByPythonIsReadAndWrittenBackFieldForField) {
    auto samples = readLabelledBytes(runSamples("samples"));
    // Fourteen client kinds and twenty-three server kinds, each in two forms, give 2 * 37 = 74
    // samples. ASSERT stops here, since with a shorter list the loop below would prove less than
    // the test's name says.
    ASSERT_EQ(samples.size(), 2u * (14 + 23));

    std::vector<LabelledBytes> written;
    for (const auto &sample : samples) {
        SCOPED_TRACE(sample.label);
        std::vector<std::uint8_t> again;
        // The side in the label picks the codec, because the same field number differs between the
        // two: field 2 is the request id in a client message and a payload in a server message.
        if (sample.label.starts_with("client:")) {
            again = encodeClientMessage(decodeClientMessage(sample.bytes));
        } else {
            again = encodeServerMessage(decodeServerMessage(sample.bytes));
        }
        // The label is passed on unchanged, so that the rewritten bytes still name the sample they
        // came from.
        written.push_back({sample.label, again});
    }
    // The whole output is compared, so the count of 74 also shows that no line was lost on the
    // way.
    EXPECT_EQ(runSamples("verify", writeLabelledBytes(written)), "verified 74\n");
}

// The requests the client sends, as it builds them; Python reads them and names every field it found.
TEST(MessageCodingWithPython, RequestsWrittenHereAreReadByNameInPython) {
    struct Case {
        const char *name;
        ClientMessage message;
        const char *json;
    };
    // The expected texts list their keys in alphabetical order, not in field order, and leave
    // unset optional fields out: launchWithoutParameters has no launchParams key. In logon the
    // quote keeps its backslash because the text is JSON, while the umlauts stand unescaped. The
    // window handle is -(2^53 + 1); through a double it would come back as -9007199254740992. In
    // the certificate cases the message's requestId (R-8) and the payload's own (C-1) are separate
    // values.
    const std::vector<Case> cases = {
        {"launchWithoutParameters",
         {.messageType = ClientMessageType::LaunchApp,
          .requestId = "R-1",
          .launchAppReq = LaunchAppRequest{.appId = "notepad"}},
         R"({"launchAppReq": {"appId": "notepad"}, "messageType": 1, "requestId": "R-1"})"},
        {"launchWithParameters",
         {.messageType = ClientMessageType::LaunchApp,
          .requestId = "R-2",
          .launchAppReq = LaunchAppRequest{.appId = "notepad", .launchParams = "--new-window"}},
         R"({"launchAppReq": {"appId": "notepad", "launchParams": "--new-window"}, "messageType": 1, "requestId": "R-2"})"},
        {"logon",
         {.messageType = ClientMessageType::Logon,
          .requestId = "R-3",
          .logonReq = LogonRequest{.username = "Jürgen", .password = "pa\"ss wörd"}},
         R"({"logonReq": {"password": "pa\"ss wörd", "username": "Jürgen"}, "messageType": 9, "requestId": "R-3"})"},
        // Beyond what a double holds exactly: a peer that reads numbers through doubles would change it.
        {"switchWindow",
         {.messageType = ClientMessageType::SwitchWindow,
          .requestId = "R-4",
          .switchWindowReq = SwitchWindowRequest{.windowHandle = -9007199254740993, .applicationId = "notepad"}},
         R"({"messageType": 2, "requestId": "R-4", "switchWindowReq": {"applicationId": "notepad", "windowHandle": -9007199254740993}})"},
        {"switchUser",
         {.messageType = ClientMessageType::SwitchUser, .requestId = "R-5", .switchUserReq = SwitchUserRequest{}},
         R"({"messageType": 10, "requestId": "R-5", "switchUserReq": {}})"},
        {"setRegionalSettings",
         {.messageType = ClientMessageType::SetRegionalSettings,
          .requestId = "R-6",
          .setRegionalSettingsRequest =
              SetRegionalSettingsRequest{
                  .regionalSettings = RegionalSettings{.locale = "de-DE", .timezone = "W. Europe Standard Time"}}},
         R"({"messageType": 11, "requestId": "R-6", "setRegionalSettingsRequest": {"regionalSettings": {"locale": "de-DE", "timezone": "W. Europe Standard Time"}}})"},
        {"getSupportedRegionalSettings",
         {.messageType = ClientMessageType::GetSupportedRegionalSettings,
          .requestId = "R-7",
          .getSupportedRegionalSettingsRequest = GetSupportedRegionalSettingsRequest{}},
         R"({"getSupportedRegionalSettingsRequest": {}, "messageType": 12, "requestId": "R-7"})"},
        {"certificate",
         {.messageType = ClientMessageType::GetUserLogonCertificateResponse,
          .requestId = "R-8",
          .getUserLogonCertificateResponse =
              GetUserLogonCertificateResponse{
                  .requestId = "C-1", .success = true, .username = "jane", .userCert = "CERT", .privateKey = "KEY"}},
         R"({"getUserLogonCertificateResponse": {"privateKey": "KEY", "requestId": "C-1", "success": true, "userCert": "CERT", "username": "jane"}, "messageType": 14, "requestId": "R-8"})"},
        // A failure answer still carries its flag and its (empty) texts: those fields are always written.
        {"certificateFailure",
         {.messageType = ClientMessageType::GetUserLogonCertificateResponse,
          .requestId = "R-9",
          .getUserLogonCertificateResponse = GetUserLogonCertificateResponse{.requestId = "C-2"}},
         R"({"getUserLogonCertificateResponse": {"privateKey": "", "requestId": "C-2", "success": false, "userCert": "", "username": ""}, "messageType": 14, "requestId": "R-9"})"},
        {"storageCredentials",
         {.messageType = ClientMessageType::SetStorageOAuthCredentials,
          .requestId = "R-10",
          .setStorageOAuthCredentialsReq =
              SetStorageOAuthCredentialsRequest{
                  .storageType = StorageType::OneDrive,
                  .accessToken = "token",
                  .expirationTimestampInMillis = 1767225600000}},
         R"({"messageType": 7, "requestId": "R-10", "setStorageOAuthCredentialsReq": {"accessToken": "token", "expirationTimestampInMillis": 1767225600000, "storageType": 2}})"},
        {"smartCardLogon",
         {.messageType = ClientMessageType::SmartCardLogon,
          .requestId = "R-11",
          .smartCardLogonRequest = SmartCardLogonRequest{}},
         R"({"messageType": 13, "requestId": "R-11", "smartCardLogonRequest": {}})"},
    };
    std::vector<LabelledBytes> lines;
    for (const auto &c : cases) {
        // The prefix marks the line as a client message. The answers are looked up by the bare
        // name further down, so the dump has to come back without it.
        lines.push_back({std::string("client:") + c.name, encodeClientMessage(c.message)});
    }
    std::map<std::string, std::string> read;
    std::istringstream out(runSamples("dump", writeLabelledBytes(lines)));
    std::string name;
    std::string json;
    // The name is a single word, but the JSON contains spaces, so it is taken as the rest of the
    // line after the separating blanks.
    while (out >> name && std::getline(out >> std::ws, json)) {
        read[name] = json;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A name that Python did not print yields an empty string here and shows up as an ordinary
        // mismatch.
        EXPECT_EQ(read[c.name], c.json);
    }
}

// Server messages Python builds field by field, read here field by field.
TEST(MessageCodingWithPython, ServerMessagesWrittenByPythonAreReadByNameHere) {
    // The key is the label Python gives the line. Members that are not named keep their defaults,
    // as in the second application, which has an appId and nothing else, so absent fields are part
    // of what is compared.
    const std::map<std::string, ServerMessage> want = {
        {"logonResult",
         {.messageType = ServerMessageType::LogonResult,
          .logonResultMessage =
              LogonResultMessage{
                  .success = false,
                  .error = Error{.errorCode = "E17", .errorMessage = "Wrong password"},
                  .certificateAuthFallback = CertificateAuthFallback::Password}}},
        {"logonForm",
         {.messageType = ServerMessageType::RequestDisplayLogonForm,
          .requestDisplayLogonFormMessage =
              RequestDisplayLogonFormMessage{
                  .smartcardLogonEnabled = true,
                  .instanceUsers = std::vector<std::string>{"Administrator", "Jürgen"}}}},
        {"addApplications",
         {.messageType = ServerMessageType::AddApplications,
          .addApplicationsMessage =
              AddApplicationsMessage{
                  .applications =
                      {Application{.appId = "notepad", .displayName = "Notepad", .iconBase64 = "iVBORw0KGgo="},
                       Application{.appId = "calc"}}}}},
        {"supportedRegionalSettings",
         {.messageType = ServerMessageType::GetSupportedRegionalSettings,
          .getSupportedRegionalSettingsMessage =
              GetSupportedRegionalSettingsMessage{
                  .requestId = "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                  .success = true,
                  .enabled = true,
                  .locales =
                      std::map<std::string, std::string>{
                          {"en-US", "English (United States)"}, {"de-DE", "Deutsch (Deutschland)"}},
                  .timezones = std::map<std::string, std::string>{{"UTC", "(UTC) Coordinated Universal Time"}}}}},
        // A status this build does not know stays the number the agent sent.
        {"appBlockStatus",
         {.messageType = ServerMessageType::NotifyAppBlockStatus,
          .notifyAppBlockStatusMessage =
              NotifyAppBlockStatusMessage{
                  .deploymentDetails =
                      {AppBlockDeploymentDetail{
                           .appBlockName = "Office",
                           .status = AppBlockStatus::TimedOut,
                           .error = Error{.errorMessage = "late"}},
                       AppBlockDeploymentDetail{.appBlockName = "Later", .status = static_cast<AppBlockStatus>(7)}}}}},
        {"certificateRequest",
         {.messageType = ServerMessageType::GetUserLogonCertificate,
          .getUserLogonCertificateMessage = GetUserLogonCertificateMessage{}}},
        {"profileStatus",
         {.messageType = ServerMessageType::NotifyUserProfileLoadStatus,
          .notifyUserProfileLoadStatusMessage =
              NotifyUserProfileLoadStatusMessage{.status = UserProfileLoadStatus::Pending}}},
    };
    auto lines = readLabelledBytes(runSamples("named"));
    // Equal sizes catch a message that is missing from the output; the loop alone would look just
    // at the lines that did arrive.
    ASSERT_EQ(lines.size(), want.size());
    for (const auto &line : lines) {
        SCOPED_TRACE(line.label);
        // Stops before at(), which would throw on a label that has no expected message.
        ASSERT_TRUE(want.contains(line.label));
        EXPECT_TRUE(decodeServerMessage(line.bytes) == want.at(line.label));
    }
}

// The fake agent reads client messages with the Python codec: it must refuse what the client's own reader refuses.
TEST(MessageCodingWithPython, PythonCodecRefusesWhatTheReaderHereRefuses) {
    // Thrift's JSON form: a field is keyed by its number and wraps its value in a type tag, such
    // as i32, str, tf for a flag or rec for a nested record. Here field 1 is the kind (1,
    // LaunchApp), field 2 the request id and field 3 the launch request, whose own field 1 is the
    // appId.
    const std::string launch = R"({"1":{"i32":1},"2":{"str":"R-1"},"3":{"rec":{"1":{"str":"notepad"}}}})";
    // cutShort drops three of the four closing braces. bytesAfterTheMessage appends a second
    // complete record, which a reader that stops at the end of the first would accept. The last
    // three are valid JSON but lack a field the reader requires.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage", "garbage"},
        {"empty", ""},
        {"cutShort", launch.substr(0, launch.size() - 3)},
        {"bytesAfterTheMessage", launch + "{}"},
        {"noKind", R"({"2":{"str":"R-1"}})"},
        {"noRequestId", R"({"1":{"i32":1}})"},
        {"payloadWithoutItsRequiredField", R"({"1":{"i32":1},"2":{"str":"R-1"},"3":{"rec":{}}})"},
    };
    // The well-formed message goes first as a control: without it, a Python reader that refused
    // everything would pass.
    std::vector<LabelledBytes> lines{{"wellFormed", bytesOf(launch)}};
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Both readers get the same bytes: this one inside the loop, Python's in a single run
        // after it.
        EXPECT_EQ(failureOf([&] { (void)decodeClientMessage(bytesOf(bytes)); }), Reason::malformed);
        lines.push_back({name, bytesOf(bytes)});
    }
    // One line per message in the order sent, so order and count are checked along with each
    // verdict.
    std::string want = "wellFormed accepted\n";
    for (const auto &c : cases) {
        want += c.first + " refused\n";
    }
    EXPECT_EQ(runSamples("refuse", writeLabelledBytes(lines)), want);
}

// Python prints enumerators as enumeration, number and name, and toString must give the same name
// for that number. An enumeration that Python prints but toText lacks fails at the ASSERT in the
// loop.
TEST(MessageCodingWithPython, TextFormsOfTheEnumerationsAreTheIdlNames) {
    const std::map<std::string, std::function<std::string(std::int32_t)>> toText = {
        {"ClientMessageType", [](std::int32_t v) { return toString(static_cast<ClientMessageType>(v)); }},
        {"ServerMessageType", [](std::int32_t v) { return toString(static_cast<ServerMessageType>(v)); }},
        {"UserProfileLoadStatus", [](std::int32_t v) { return toString(static_cast<UserProfileLoadStatus>(v)); }},
        {"LifecycleHookStatus", [](std::int32_t v) { return toString(static_cast<LifecycleHookStatus>(v)); }},
        {"AppBlockStatus", [](std::int32_t v) { return toString(static_cast<AppBlockStatus>(v)); }},
        {"CertificateAuthFallback", [](std::int32_t v) { return toString(static_cast<CertificateAuthFallback>(v)); }},
        {"StorageType", [](std::int32_t v) { return toString(static_cast<StorageType>(v)); }},
        {"UserMode", [](std::int32_t v) { return toString(static_cast<UserMode>(v)); }},
    };
    std::istringstream in(runSamples("enums"));
    std::string enumeration;
    std::int32_t value = 0;
    std::string name;
    std::map<std::string, int> counts;
    while (in >> enumeration >> value >> name) {
        SCOPED_TRACE(enumeration + " " + name);
        ASSERT_TRUE(toText.contains(enumeration));
        EXPECT_EQ(toText.at(enumeration)(value), name);
        ++counts[enumeration];
    }
    // Without any output the loop would check nothing and pass. These counts, which are zero for
    // an enumeration never seen, turn that into a failure.
    EXPECT_EQ(counts["ClientMessageType"], 14);
    EXPECT_EQ(counts["ServerMessageType"], 23);
    // A number without an enumerator is written as its digits; summarize relies on this when it
    // names an unknown kind in its error.
    EXPECT_EQ(toString(static_cast<ServerMessageType>(99)), "99");
}

// Builds records nested in field 1 of one another: nested(1) is {"1":{"rec":{}}}. Each level adds
// 14 bytes, so a depth of 100000 makes about 1.4 million bytes, and a reader that recursed without
// a depth limit could run out of stack on it.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += R"({"1":{"rec":)";
    }
    text += "{}";
    for (int i = 0; i < depth; ++i) {
        text += "}}";
    }
    return text;
}

// Whatever the bytes, reading and summarising either succeed or fail with the one typed error.
TEST(MessageDecoding, UnusableServerMessagesFailWithTheirReason) {
    // bytes is a std::string and not a char pointer because one case holds a NUL. payloadTypeName
    // stays empty except where a known kind lacks its payload, the one failure for which summarize
    // passes a type name.
    struct Case {
        const char *name;
        std::string bytes;
        Reason want;
        const char *payloadTypeName = "";
    };
    // Kind 3 with its payload in field 4: in these messages the payload of a server kind sits in
    // the field one above the kind's number, as 16 in 17 and 19 in 20. kindWithAnotherKindsPayload
    // breaks that pairing by giving kind 3 a field 13.
    const std::string launchAnswer = R"({"1":{"i32":3},"4":{"rec":{"1":{"str":"R-1"},"2":{"tf":1}}}})";
    // A list that announces 1000 strings and holds one is malformed, while a count of 2000000000
    // is too large even though no element follows it. The map count 4000000000 does not fit a
    // signed 32-bit number; it would wrap to -294967296 there and must not slip under the ceiling
    // that way. kindOfTheWrongType gives missingKind and not malformed, because a field 1 that
    // holds a text is passed over like an absent one. The i8 value 521 lies outside -128 to 127.
    const std::vector<Case> cases = {
        {"garbage", "garbage", Reason::malformed},
        {"empty", "", Reason::malformed},
        {"cutShort", launchAnswer.substr(0, launchAnswer.size() / 2), Reason::malformed},
        {"bytesAfterTheMessage", launchAnswer + "x", Reason::malformed},
        {"secondMessageAfterTheFirst", launchAnswer + launchAnswer, Reason::malformed},
        {"anArray", "[1]", Reason::malformed},
        {"answerWithoutRequestId", R"({"1":{"i32":3},"4":{"rec":{"2":{"tf":1}}}})", Reason::malformed},
        {"listCountBeyondTheBytes",
         R"({"1":{"i32":16},"17":{"rec":{"1":{"lst":["str",1000,"a"]}}}})",
         Reason::malformed},
        {"listCountBeyondTheCeiling",
         R"({"1":{"i32":16},"17":{"rec":{"1":{"lst":["str",2000000000]}}}})",
         Reason::tooLarge},
        {"mapCountBeyondTheCeiling",
         R"({"1":{"i32":19},"20":{"rec":{"1":{"str":"R"},"5":{"map":["str","str",4000000000,{}]}}}})",
         Reason::tooLarge},
        {"unknownFieldNestedTooDeep", R"({"99":)" + nested(100000) + "}", Reason::malformed},
        // Thrift's reader would leave these fields with whatever was in memory (found by fuzzing).
        {"numberWithoutDigits", R"({"1":{"i32":}})", Reason::malformed},
        {"flagWithoutDigits", R"({"1":{"i32":11},"12":{"rec":{"2":{"tf":}}}})", Reason::malformed},
        // Thrift's reader would stop the program on an assertion (found by fuzzing).
        {"unknownFieldWithAnI8OutOfRange", R"({"1":{"i32":17},"18":{"rec":{}},"99":{"i8":521}})", Reason::malformed},
        {"numberWithLeadingZero", R"({"1":{"i32":05}})", Reason::malformed},
        {"textNotUtf8", "{\"1\":{\"i32\":1},\"2\":{\"rec\":{\"2\":{\"str\":\"\xff\"}}}}", Reason::malformed},
        {"textEndingInALeadByte", "\"\xf2", Reason::malformed},
        {"rawControlCharacterInText",
         "{\"1\":{\"i32\":1},\"2\":{\"rec\":{\"2\":{\"str\":\"\x01\"}}}}",
         Reason::malformed},
        // Thrift's reader would drop the character: the text would not be the one the agent sent.
        {"textWithEscapedNul", R"({"1":{"i32":1},"2":{"rec":{"2":{"str":"a\u0000b"}}}})", Reason::malformed},
        {"textWithRawNul",
         std::string(R"({"1":{"i32":1},"2":{"rec":{"2":{"str":"a)") + '\0' + R"(b"}}}})",
         Reason::malformed},
        {"noKind", "{}", Reason::missingKind},
        {"kindOfTheWrongType", R"({"1":{"str":"LogonResult"}})", Reason::missingKind},
        {"unknownKind", R"({"1":{"i32":99}})", Reason::unknownKind},
        {"kindWithoutPayload", R"({"1":{"i32":13}})", Reason::missingPayload, "LogonResultMessage"},
        {"kindWithAnotherKindsPayload",
         R"({"1":{"i32":3},"13":{"rec":{"1":{"str":"R-1"},"2":{"tf":1}}}})",
         Reason::missingPayload,
         "LaunchAppMessage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both steps stand inside the try, because unreadable bytes are reported by the reader,
        // but a missing or unknown kind and a missing payload by summarize.
        try {
            (void)summarize(decodeServerMessage(bytesOf(c.bytes)));
            ADD_FAILURE() << "no error";
        } catch (const MessageCodingError &error) {
            EXPECT_EQ(error.reason(), c.want) << error.description();
            // Compared for every case, so a failure that has no payload type to name must leave it
            // empty.
            EXPECT_EQ(error.payloadTypeName(), c.payloadTypeName);
            EXPECT_FALSE(error.description().empty());
        }
    }
}

// For a client message the reader itself requires both fields, so {} is malformed here, while the
// same bytes taken as a server message end in missingKind.
TEST(MessageDecoding, ClientMessagesNeedKindAndRequestId) {
    for (const char *bytes : {R"({"2":{"str":"R-1"}})", R"({"1":{"i32":1}})", "{}"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(failureOf([&] { (void)decodeClientMessage(bytesOf(bytes)); }), Reason::malformed);
    }
}

TEST(MessageDecoding, EscapesOtherThanNulAreRead) {
    // The first escape is an escaped backslash followed by the plain characters u0000, so it must
    // not be taken for an escaped NUL. The last two escapes are a surrogate pair: d83d and de00
    // together make U+1F600, which is f0 9f 98 80 in UTF-8.
    const std::string message = R"({"1":{"i32":1},"2":{"rec":{"2":{"str":"\\u0000 \u0001 \ud83d\ude00"}}}})";
    EXPECT_EQ(decodeServerMessage(bytesOf(message)).notificationMessage->message, "\\u0000 \x01 \xf0\x9f\x98\x80");
}

// A newer agent may send fields this build does not know, of any type: they are skipped.
TEST(MessageDecoding, UnknownFieldsOfEveryTypeAreSkipped) {
    // Several numbers sit at the ends of their ranges, such as -128 and 127 for i8, so a range
    // check that refuses 521 must still accept the limits. Field 7 lies inside the payload record,
    // so skipping has to work there as well as at the top level. The text "NaN" is how Thrift's
    // JSON writes that double.
    const std::string message = R"({"1":{"i32":17},"18":{"rec":{"7":{"i8":-128}}},"90":{"i8":127},"91":{"i16":-32768},)"
                                R"("92":{"i64":-9223372036854775808},"93":{"dbl":1.5e300},"94":{"str":"x"},)"
                                R"("95":{"rec":{"1":{"lst":["i32",2,1,2]}}},"96":{"map":["str","dbl",1,{"a":"NaN"}]},)"
                                R"("97":{"set":["str",1,"a"]},"98":{"tf":1}})";
    auto decoded = decodeServerMessage(bytesOf(message));
    EXPECT_EQ(summarize(decoded).kind, ServerMessageType::ClearApplications);
    // Nothing of the skipped fields may remain: the result equals a message with just the kind and
    // its empty payload.
    EXPECT_EQ(
        decoded,
        (ServerMessage{
            .messageType = ServerMessageType::ClearApplications,
            .clearApplicationsMessage = ClearApplicationsMessage{}}));
}

TEST(MessageDecoding, WhiteSpaceMayFollowTheMessage) {
    const std::string answer = R"({"1":{"i32":3},"4":{"rec":{"1":{"str":"R-1"},"2":{"tf":1}}}})";
    // Together the tails hold the four white space characters of JSON. The same answer followed by
    // an x is malformed in the table above.
    for (const char *tail : {"\n", " \r\n\t "}) {
        auto summary = summarize(decodeServerMessage(bytesOf(answer + tail)));
        EXPECT_EQ(summary.kind, ServerMessageType::LaunchApp);
        EXPECT_EQ(summary.requestId, "R-1");
    }
}

TEST(MessageDecoding, ListsUpToTheElementCeilingAreRead) {
    // Exactly at the element ceiling. One-letter ids keep the encoded size down, since the byte
    // ceiling applies to the same message.
    ServerMessage message{
        .messageType = ServerMessageType::RemoveApplications,
        .removeApplicationsMessage =
            RemoveApplicationsMessage{.applicationIds = std::vector<std::string>(kMaxContainerElements, "a")}};
    auto atCeiling = encodeServerMessage(message);
    EXPECT_EQ(decodeServerMessage(atCeiling).removeApplicationsMessage->applicationIds.size(), kMaxContainerElements);

    message.removeApplicationsMessage->applicationIds.emplace_back("a");
    // This call stands outside failureOf, so it has to succeed: the element ceiling is expected of
    // the reader here, not of the writer.
    auto pastCeiling = encodeServerMessage(message);
    EXPECT_EQ(failureOf([&] { (void)decodeServerMessage(pastCeiling); }), Reason::tooLarge);
}

// The byte ceiling at a small value, so that messages at it and one past it stay cheap; the public functions pass
// kMaxMessageBytes.
TEST(MessageDecoding, MessagesUpToTheByteCeilingAreRead) {
    const MessageLimits limits{.maxMessageBytes = 4096};
    auto json = bytesOf(R"({"1":{"i32":17},"18":{"rec":{}}})");
    // The record takes 32 bytes and blanks fill the other 4064, which works because white space
    // may follow a message.
    std::vector<std::uint8_t> bytes(limits.maxMessageBytes, ' ');
    std::copy(json.begin(), json.end(), bytes.begin());
    EXPECT_TRUE(decodeServerMessage(bytes, limits).clearApplicationsMessage.has_value());

    // The content stays readable at 4097 bytes, so only the size can be the cause of the refusal.
    bytes.push_back(' ');
    EXPECT_EQ(failureOf([&] { (void)decodeServerMessage(bytes, limits); }), Reason::tooLarge);
    // As a client message these bytes lack a request id, so a reader that parsed before checking
    // the size would answer malformed.
    EXPECT_EQ(failureOf([&] { (void)decodeClientMessage(bytes, limits); }), Reason::tooLarge);
    // Blanks alone are no message either, so tooLarge shows that the public function looks at the
    // size before the content.
    std::vector<std::uint8_t> pastTheRealCeiling(kMaxMessageBytes + 1, ' ');
    EXPECT_EQ(failureOf([&] { (void)decodeServerMessage(pastTheRealCeiling); }), Reason::tooLarge);
}

TEST(MessageEncoding, RefusesMessagesBeyondTheByteCeiling) {
    const MessageLimits limits{.maxMessageBytes = 4096};
    ClientMessage message{
        .messageType = ClientMessageType::LaunchApp, .requestId = "R-1", .launchAppReq = LaunchAppRequest{}};
    // The size with an empty appId is the fixed part, and each added letter costs one byte. A
    // fixed part of 62 bytes, say, leaves room for 4034 letters and makes 4096 in all.
    message.launchAppReq->appId = std::string(limits.maxMessageBytes - encodeClientMessage(message).size(), 'a');
    EXPECT_EQ(encodeClientMessage(message, limits).size(), limits.maxMessageBytes);

    // One more letter makes 4097 bytes. Writing reports this as encodeFailed, where reading
    // reports tooLarge.
    message.launchAppReq->appId += 'a';
    EXPECT_EQ(failureOf([&] { (void)encodeClientMessage(message, limits); }), Reason::encodeFailed);
    // Even a message with no field set takes the two bytes of {}, one more than this limit.
    EXPECT_EQ(
        failureOf([&] { (void)encodeServerMessage(ServerMessage{}, {.maxMessageBytes = 1}); }), Reason::encodeFailed);
}

// A text the agent could not read back as it was (Thrift drops U+0000; a text must be UTF-8) is never sent.
TEST(MessageEncoding, RefusesTextsThatWouldNotReadBackTheSame) {
    ClientMessage message{
        .messageType = ClientMessageType::Logon, .requestId = "R-1", .logonReq = LogonRequest{.username = "jane"}};
    // The explicit length 9 keeps the NUL and the text after it; built from the literal alone, the
    // string would end after "pass". The second text holds 0xff, a byte that never occurs in
    // UTF-8.
    for (const std::string &password : {std::string("pass\0word", 9), std::string("pass\xffword")}) {
        message.logonReq->password = password;
        EXPECT_EQ(failureOf([&] { (void)encodeClientMessage(message); }), Reason::encodeFailed);
    }
    // A backslash followed by u0000 is six ordinary characters and no NUL, and U+0001 is a control
    // character that JSON can carry as an escape. Both must come back as they were, so refusing
    // NUL must not refuse these.
    message.logonReq->password = "pass\\u0000word \x01";
    EXPECT_EQ(decodeClientMessage(encodeClientMessage(message)), message);
}

} // namespace
