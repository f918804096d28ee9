/*
 * Pins the JSON text of the portal's request and answer records, what their decoders refuse, and
 * how the provider of the user-setting category behaves before, during and after it has one.
 * Encoding tests compare the whole text, so key order and left-out keys matter as much as values.
 * Decoding tests feed text on either side of a limit and expect a value or a DecodingError. Each
 * test builds its own records and loggers, so they can run in any order.
 */
#include "services/IQuorvelUserSettingCategoryProvider.h"
#include "services/QuorvelUserSettingCategoryProvider.h"
#include "services/models/CertificateAuthorityStatus.h"
#include "services/models/CertificateStatus.h"
#include "services/models/EndUserSessionRequest.h"
#include "services/models/FleetType.h"
#include "services/models/GatewayResponseEntity.h"
#include "services/models/GetCertificateRequest.h"
#include "services/models/LaunchUserSessionRequest.h"
#include "services/models/LaunchUserSessionResponse.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/RegionalSettingsRequest.h"
#include "services/models/SendFeedBackModel.h"
#include "services/models/SendFeedbackRequest.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/UserSettingActions.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/JsonUtility.h"

#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

namespace servicestest::portalrecords {

using namespace services;
using platform::foundation::decodeJson;
using platform::foundation::DecodingError;
using platform::foundation::encodeJson;

TEST(PortalRecords, WritesTheRegionalSettingsBodyThePortalExpects) {
    RegionalSettingsRequest request(
        {RegionalSettingModel("TIME_ZONE", "Europe/Paris"),
         RegionalSettingModel("LOCALE", "fr_FR"),
         RegionalSettingModel("LANGUAGE", "fr")});
    EXPECT_EQ(
        encodeJson(request),
        R"({"regionalSettings":[{"regionalSettingName":"TIME_ZONE","regionalSettingValue":"Europe/Paris"},)"
        R"({"regionalSettingName":"LOCALE","regionalSettingValue":"fr_FR"},)"
        R"({"regionalSettingName":"LANGUAGE","regionalSettingValue":"fr"}]})");
    // An empty list is still written as an empty array; the key must not disappear as an unset
    // optional member would.
    EXPECT_EQ(encodeJson(RegionalSettingsRequest()), R"({"regionalSettings":[]})");
    // The value of a setting is optional: an entry with only a name decodes without error, and its
    // description then shows the name alone.
    auto back = decodeJson<RegionalSettingsRequest>(R"({"regionalSettings":[{"regionalSettingName":"LOCALE"}]})");
    ASSERT_EQ(back.getRegionalSettings().size(), 1u);
    EXPECT_FALSE(back.getRegionalSettings()[0].regionalSettingValue.has_value());
    EXPECT_EQ(back.getRegionalSettings()[0].description(), R"({"regionalSettingName":"LOCALE"})");
}

TEST(PortalRecords, FeedbackPostWritesEveryRequiredKeyAndKeepsRatingInRange) {
    // The fourth argument is nullopt and has no key in the expected text below, while the false
    // flag is written out. Only absence drops a key.
    FeedbackUserMetaDataModel meta("stack", "123456789012", "eu-1", std::nullopt, false, "ann", "SAML", true);
    SendFeedbackRequest post("Works", 5, meta);
    EXPECT_EQ(
        encodeJson(post),
        R"({"description":"Works","rating":5,"userMetaData":{"stackName":"stack","region":"eu-1",)"
        R"("imageBuilderSession":false,"tazuAccountId":"123456789012","userId":"ann","authType":"SAML",)"
        R"("appBlockBuilderSession":true}})");
    const std::string metaJson = encodeJson(meta);
    // 2147483648 is 2^31, one more than a signed 32-bit rating can hold, so decoding has to throw
    // instead of wrapping to a negative number. The metadata is valid JSON from the encoder, which
    // leaves the rating as the only reason to fail.
    const std::string tooHigh = R"({"description":"x","rating":2147483648,"userMetaData":)" + metaJson + "}";
    EXPECT_THROW((void)decodeJson<SendFeedbackRequest>(tooHigh), DecodingError);
    // The largest value that fits, 2^31 - 1, must come through unchanged. Together the two cases
    // fix the limit exactly.
    const std::string highest = R"({"description":"x","rating":2147483647,"userMetaData":)" + metaJson + "}";
    EXPECT_EQ(decodeJson<SendFeedbackRequest>(highest).rating, 2147483647);
    EXPECT_EQ(SendFeedBackModel().description(), "{}");
}

TEST(PortalRecords, StorageGrantRejectsAnExpiryBeyondSixtyFourBits) {
    // 9223372036854775808 is 2^63. It would fit an unsigned 64-bit integer, so the refusal also
    // shows that the member is signed; the next check accepts the number one below it.
    EXPECT_THROW(
        (void)decodeJson<OAuth2StorageAccessModel>(R"({"ExpirationTimestampInMillis":9223372036854775808})"),
        DecodingError);
    EXPECT_EQ(
        decodeJson<OAuth2StorageAccessModel>(R"({"ExpirationTimestampInMillis":9223372036854775807})")
            .ExpirationTimestampInMillis,
        INT64_MAX);
}

TEST(PortalRecords, SessionMetadataWritesAFalseFlagButLeavesAnAbsentOneOut) {
    SessionMetadataModel m;
    EXPECT_EQ(encodeJson(m), "{}");
    // The flag has three states: unset gives no key, while false is a real answer and is written.
    // Testing the flag's value instead of its presence in the encoder would break this.
    m.domainJoin = false;
    EXPECT_EQ(encodeJson(m), R"({"domainJoin":false})");
}

TEST(PortalRecords, CertificateRequestWritesOnlyWhatItHas) {
    EXPECT_EQ(encodeJson(GetCertificateRequest()), "{}");
    // Absence is handled at both levels: entry "b" has no value and is written with its key alone,
    // and the context's own third argument leaves no trace in the text.
    OutboundEncryptionContext context(
        "k", std::vector<KeyContextEntry>{KeyContextEntry("a", "1"), KeyContextEntry("b", std::nullopt)}, std::nullopt);
    EXPECT_EQ(
        encodeJson(GetCertificateRequest(context, "zrn:dir")),
        R"({"encryptionContext":{"inlineKey":"k","keyContext":[{"key":"a","value":"1"},{"key":"b"}]},)"
        R"("resourceZerna":"zrn:dir"})");
}

TEST(PortalRecords, WireEnumerationsMatchTheirTextsExactly) {
    // Raw values are matched letter for letter, including case. An unknown text gives nullopt
    // rather than an exception or a default enumerator, so callers have to handle the empty
    // result.
    EXPECT_EQ(fleetTypeFromRawValue("ON_DEMAND"), FleetType::ON_DEMAND);
    EXPECT_EQ(fleetTypeFromRawValue("on_demand"), std::nullopt);
    EXPECT_EQ(certificateStatusFromRawValue("PENDING"), CertificateStatus::PENDING);
    EXPECT_EQ(certificateStatusFromRawValue("Issued"), std::nullopt);
    EXPECT_EQ(
        certificateAuthorityStatusFromRawValue("ENABLED_NO_DIRECTORY_LOGIN_FALLBACK"),
        CertificateAuthorityStatus::ENABLED_NO_DIRECTORY_LOGIN_FALLBACK);
    EXPECT_EQ(certificateAuthorityStatusFromRawValue("enabled"), std::nullopt);
    EXPECT_NE(std::string_view("file_upload"), UserSettingActions::FileUpload);
}

TEST(PortalRecords, RequestBundlesHandBackWhatTheyWereGiven) {
    EndUserSessionRequest end("https://api.example/", CSRFTokenEntity("X", "v"), {});
    EXPECT_EQ(end.getCSRFToken().TokenValue, "v");
    // The fleet flag and the fleet name are passed separately and come back as given: false, and
    // no name.
    LaunchUserSessionRequest imageBuilder(
        "https://api.example/", CSRFTokenEntity("X", "v"), "app", {}, false, std::nullopt);
    EXPECT_FALSE(imageBuilder.getIsFleet());
    EXPECT_FALSE(imageBuilder.getFleetName().has_value());
}

TEST(PortalRecords, PollingLaunchAnswerHasEmptyDefaults) {
    UserSessionModel session;
    session.instanceStatus = "CREATING";
    // This constructor takes just the four values known while the instance is still being created.
    // The remaining getters must then report the defaults checked below, since no endpoint has
    // been parsed yet.
    LaunchUserSessionResponse polling(true, true, session, "app");
    EXPECT_TRUE(polling.getInitSessionPolling());
    EXPECT_TRUE(polling.getIsOnDemand());
    EXPECT_EQ(polling.getApplicationId(), "app");
    EXPECT_TRUE(polling.getGatewayEndpoint().empty());
    EXPECT_TRUE(polling.getReconnectEndpoint().empty());
    EXPECT_FALSE(polling.getIsImageBuilder() || polling.getIsAppBlockBuilder() || polling.getIsLifecycleHookEnabled());
    EXPECT_FALSE(polling.getStowaStorageAccessInformation().has_value());
    EXPECT_FALSE(polling.getApplicationClickTimeInUtc().has_value());
    EXPECT_TRUE(polling.getOAuth2StorageAccessInformation().empty());
    EXPECT_TRUE(polling.getExtendedConnectionEndpoints().empty());
    EXPECT_TRUE(polling.getPreSessionData() == PreSessionData{});
    // UDP is the default transport, so this value in a polling answer says nothing about the
    // protocol finally used.
    EXPECT_EQ(polling.getPreSessionData().transport, TransportType::UDP);
}

TEST(UserSettingCategoryProvider, WarnsWhileItHasNoCategory) {
    auto log = std::make_shared<::testsupport::RecordingHandler>();
    QuorvelUserSettingCategoryProvider provider(platform::logging::Logger("test", log));
    EXPECT_FALSE(provider.provide().has_value());
    EXPECT_FALSE(provider.provide().has_value());
    // Two calls give two equal warnings: the provider warns on each failed call, not just the
    // first.
    const std::vector<std::string> warning(2, "QuorvelUserSettingCategory is nil, since category has been not set.");
    EXPECT_EQ(log->messages(platform::logging::Level::warning), warning);
    provider.configure(QuorvelUserSettingCategory("1", "s1", "u1"));
    // A second configure replaces the first category, which is why "s2" is expected below.
    provider.configure(QuorvelUserSettingCategory("2", "s2", "u2"));
    ASSERT_TRUE(provider.provide().has_value());
    EXPECT_EQ(provider.provide()->stackName(), "s2");
    provider.resetCategory();
    EXPECT_FALSE(provider.provide().has_value());
    // Two warnings from the start plus one after the reset make three, so the successful calls in
    // between logged no warning.
    EXPECT_EQ(log->messages(platform::logging::Level::warning).size(), 3u);
}

} // namespace servicestest::portalrecords

#include "services/models/ApplicationModel.h"
#include "services/models/StartStreamingRequestEntity.h"

namespace servicestest::portalrecords {

TEST(PortalRecords, RejectsNumbersOutsideTheMembersRange) {
    struct Case {
        const char *json;
        bool fails;
    };
    // Decoding never converts between JSON types: digits in quotes are no number, "true" in quotes
    // is no flag, and a bare text is no list. A creation time must also be whole and not negative.
    const Case applications[] = {
        {R"({"createdTime":1700000000})", false},
        {R"({"createdTime":-1})", true},
        {R"({"createdTime":1.5})", true},
        {R"({"createdTime":"1700000000"})", true},
        {R"({"enabled":"true"})", true},
        {R"({"instanceFamilies":"gpu"})", true},
    };
    for (const auto &c : applications) {
        SCOPED_TRACE(c.json);
        if (c.fails) {
            EXPECT_THROW((void)decodeJson<services::ApplicationModel>(c.json), DecodingError);
        } else {
            EXPECT_NO_THROW((void)decodeJson<services::ApplicationModel>(c.json));
        }
    }
    EXPECT_THROW(
        (void)decodeJson<services::StartStreamingRequestEntity>(R"({"SessionRemainingTimeInSeconds":1.5})"),
        DecodingError);
    // Transport texts are matched with their case, so lower-case "udp" is an error here and does
    // not fall back to a default.
    EXPECT_THROW((void)decodeJson<services::StartStreamingRequestEntity>(R"({"TransportType":"udp"})"), DecodingError);
    // An explicit null counts as an absent member and not as a wrong type, so the rest of the
    // object still decodes.
    auto request = decodeJson<services::StartStreamingRequestEntity>(R"({"SessionId":null,"Region":"eu-1"})");
    EXPECT_FALSE(request.SessionId.has_value());
    EXPECT_EQ(request.Region, "eu-1");
}

} // namespace servicestest::portalrecords
