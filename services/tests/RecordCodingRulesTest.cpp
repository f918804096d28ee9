// The coding rules every JSON record shares, checked once over all of them: each record lists its keys with a
// valid sample value, and the typed tests below derive every case from that list.

#include "services/metrics/MetricDatum.h"
#include "services/models/ApplicationModel.h"
#include "services/models/CSRFTokenEntity.h"
#include "services/models/CatalogModel.h"
#include "services/models/CertificateInfo.h"
#include "services/models/ConnectionInformationModel.h"
#include "services/models/EmptyResponseModel.h"
#include "services/models/EncryptedObject.h"
#include "services/models/EndSessionModel.h"
#include "services/models/ExecutableDetailsModel.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/FeedbackUserMetaDataModel.h"
#include "services/models/FooterLinkModel.h"
#include "services/models/GetCertificateRequest.h"
#include "services/models/GetFeedBackUrlResponseModel.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/GetUserLogonCertificateResult.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/InstanceDirectoryDetailsModel.h"
#include "services/models/KeyContextEntry.h"
#include "services/models/LocationDetailsModel.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/OutboundEncryptionContext.h"
#include "services/models/PollingInformationModel.h"
#include "services/models/RegionalSettingModel.h"
#include "services/models/RegionalSettingResponseModel.h"
#include "services/models/RegionalSettingsRequest.h"
#include "services/models/SendFeedBackModel.h"
#include "services/models/SendFeedbackRequest.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/StackModel.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/StowaStorageAccessInformationModel.h"
#include "services/models/StylingPropertyModel.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserPoolInfoEntity.h"
#include "services/models/UserSessionModel.h"
#include "services/models/UserSettingModel.h"

#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using namespace services;
using platform::foundation::DecodingError;
using platform::foundation::Value;

struct Key {
    std::string name;
    Value sample;
    bool required = false;
};

template <class T> std::vector<Key> keysOf();
template <class T> constexpr bool kKeysInAnyCase = false;
template <> constexpr bool kKeysInAnyCase<ExtendedMivoEndpointModel> = true;

template <class T> Value fullObject() {
    Value::Object members;
    for (const Key &k : keysOf<T>()) {
        members.emplace_back(k.name, k.sample);
    }
    return Value(std::move(members));
}

template <class... V> Value arr(V... values) {
    return Value(Value::Array{Value(values)...});
}

#define RECORD_KEYS(Type, ...)                                                                                         \
    template <> std::vector<Key> keysOf<Type>() {                                                                      \
        return {__VA_ARGS__};                                                                                          \
    }

using MetrivoClientTypes::Dimension;
using MetrivoClientTypes::MetricDatum;
using MetrivoClientTypes::StatisticSet;
using MetrivoClientTypes::Unit;

RECORD_KEYS(Dimension, {"Name", "CID"}, {"Value", "c-1"})
RECORD_KEYS(StatisticSet, {"Maximum", 9.5}, {"Minimum", 0.5}, {"SampleCount", 3.5}, {"Sum", 12.25})
RECORD_KEYS(Unit, {"Value", "Count/Second"})
RECORD_KEYS(
    MetricDatum,
    {"Counts", arr(1.5, 2.5)},
    {"Dimensions", arr(fullObject<Dimension>())},
    {"MetricName", "OnStartup"},
    {"StatisticValues", fullObject<StatisticSet>()},
    {"StorageResolution", 60},
    {"Timestamp", "2023-11-14T22:13:20.500Z"},
    {"Unit", fullObject<Unit>()},
    {"Value", 3.5},
    {"Values", arr(0.25)})
RECORD_KEYS(CSRFTokenEntity, {"TokenName", "X-Csrf", true}, {"TokenValue", "t0k", true})
RECORD_KEYS(
    InstanceDirectoryDetailsModel,
    {"directoryZerna", "dir:1"},
    {"status", "ENABLED"},
    {"certificateAuthorityZerna", "ca:1"})
RECORD_KEYS(
    InboundEncryptionContextModel,
    {"inlineKey", "k"},
    {"keyContext", Value(Value::Object{{"purpose", Value("logon")}})},
    {"sarnetKeyZerna", "key:1"})
RECORD_KEYS(
    OAuth2StorageAccessModel,
    {"AccessToken", "at"},
    {"ExpirationTimestampInMillis", 1700000000123},
    {"StorageAccessType", "DRIVE"})
RECORD_KEYS(RegionalSettingModel, {"regionalSettingName", "LOCALE"}, {"regionalSettingValue", "en_US"})
RECORD_KEYS(RegionalSettingsRequest, {"regionalSettings", arr(fullObject<RegionalSettingModel>()), true})
RECORD_KEYS(
    ConnectionInformationModel,
    {"webSocketUrl", "wss://gw.example/s?sessionId=1"},
    {"mivoConnectionAuthToken", "tok"},
    {"sessionId", "s-1"})
RECORD_KEYS(
    SessionMetadataModel,
    {"kalvorAgentVerion", "1.2"},
    {"hostraInstanceType", "large"},
    {"is2XResolutionSupported", true},
    {"domainJoin", false},
    {"mivoVersion", "3"})
RECORD_KEYS(
    ExecutableDetailsModel,
    {"executableParameters", "-a"},
    {"executablePath", "C:\\app.exe"},
    {"workingDirectory", "C:\\"})
RECORD_KEYS(FooterLinkModel, {"footerLinkURL", "https://terms.example/"}, {"displayName", "Terms"})
RECORD_KEYS(
    StylingPropertyModel,
    {"spinnerColor", "#111"},
    {"bodyTextColor", "#222"},
    {"backgroundColor", "#333"},
    {"buttonColor", "#444"},
    {"linkColor", "#555"})
RECORD_KEYS(
    ThemeModel,
    {"themeName", "Blue"},
    {"titleText", "Welcome"},
    {"facIconURL", "https://i.example/f.ico"},
    {"organizationLogoURL", "https://i.example/l.png"},
    {"stylingName", "s"},
    {"footerLinks", arr(fullObject<FooterLinkModel>())},
    {"stylingProperty", fullObject<StylingPropertyModel>()})
RECORD_KEYS(UserSettingModel, {"action", "FILE_UPLOAD"}, {"permission", "ENABLED"})
RECORD_KEYS(EndSessionModel, {"redirectURL", "https://portal.example/bye"})
RECORD_KEYS(LocationDetailsModel, {"location", "s3://icons/a.png"}, {"locationType", "S3"})
RECORD_KEYS(
    UserPoolInfoEntity,
    {"Username", "ann"},
    {"UserPoolId", "pool-1"},
    {"ClientId", "client-1"},
    {"RefreshToken", "refresh"})
RECORD_KEYS(
    ExtendedMivoEndpointModel,
    {"Transport", "QUIC"},
    {"Hostname", "h.example"},
    {"GatewayAuthToken", "g"},
    {"Port", "443"},
    {"TcpHostname", "t.example"},
    {"TcpPort", "8443"},
    {"GatewayType", "ZENTRO"},
    {"IpVersion", "Ipv6"},
    {"AdditionalEndpointAttributes", Value(Value::Object{{"routingPath", Value("/r")}, {"unset", Value()}})})
RECORD_KEYS(
    StartStreamingRequestEntity,
    {"GatewayEndpoint", "wss://gw.example/a?t=1"},
    {"IsImageBuilder", false},
    {"IsAppBlockBuilder", true},
    {"IsOnDemand", true},
    {"IsDomainJoined", false},
    {"ApplicationId", "app"},
    {"ApplicationClickTimeInUtc", 1700000000.5},
    {"SessionContext", "ctx"},
    {"ApiEndpoint", "https://api.example/"},
    {"UserName", "ann"},
    {"MivoVersion", "3"},
    {"ReconnectEndpoint", "wss://r.example/"},
    {"IsApplicationSettingsPersistenceEnabled", true},
    {"IsLifecycleHookEnabled", false},
    {"SessionRemainingTimeInSeconds", 3600},
    {"AuthHealthCheckTimerIntervalInMillis", 60000},
    {"SessionId", "s-1"},
    {"Region", "eu-1"},
    {"UserPoolInfo", fullObject<UserPoolInfoEntity>()},
    {"KalvorAgentVersion", "2"},
    {"CSRFToken", fullObject<CSRFTokenEntity>()},
    {"PlatformType", "WINDOWS"},
    {"TransportType", "UDP"},
    {"QuicEndpoint", "quic://q.example/"},
    {"ExtendedMivoEndpoints", arr(fullObject<ExtendedMivoEndpointModel>())})
RECORD_KEYS(
    StartCatalogRequestEntity,
    {"FleetName", "f"},
    {"ApiEndpoint", "https://api.example/"},
    {"CSRFToken", fullObject<CSRFTokenEntity>()},
    {"UserPoolInfo", fullObject<UserPoolInfoEntity>()},
    {"UserName", "ann"},
    {"AuthHealthCheckTimerIntervalInMillis", 1000},
    {"Region", "eu-1"},
    {"AppId", "app"},
    {"SessionContext", "ctx"})
RECORD_KEYS(
    ApplicationModel,
    {"appZerna", "zrn:app"},
    {"appId", "app"},
    {"appSourceZerna", "zrn:src"},
    {"createdTime", 1700000000},
    {"description", "An app"},
    {"displayName", "App"},
    {"iconLocation", fullObject<LocationDetailsModel>()},
    {"instanceFamilies", arr("general", "gpu")},
    {"launchDetails", fullObject<ExecutableDetailsModel>()},
    {"name", "app"},
    {"namespace", "ns"},
    {"ownerAccountId", "123456789012"},
    {"platforms", arr("WINDOWS")},
    {"iconURL", "https://i.example/a"},
    {"enabled", true})
RECORD_KEYS(
    CatalogModel,
    {"applications", arr(fullObject<ApplicationModel>())},
    {"fleetName", "f"},
    {"fleetType", "ON_DEMAND"},
    {"dynamicApplicationCatalogEnabled", true},
    {"lifecycleHooksEnabled", false},
    {"desktopViewEnabled", true})
RECORD_KEYS(
    PollingInformationModel,
    {"nextRetryIntervalInMillis", 15000},
    {"approximateWaitTimeInSeconds", 120},
    {"totalWaitTimeInSeconds", 300})
RECORD_KEYS(StowaStorageAccessInformationModel, {"Bucket", "b"}, {"Prefix", "p/"}, {"Expiration", 1700000000})
RECORD_KEYS(
    UserSessionModel,
    {"newUserSession", true},
    {"connectionInformation", fullObject<ConnectionInformationModel>()},
    {"sessionRemainingTime", 3600},
    {"onDemandPollingInformation", fullObject<PollingInformationModel>()},
    {"instanceStatus", "ACTIVE"},
    {"metadata", fullObject<SessionMetadataModel>()},
    {"userSettings", arr(fullObject<UserSettingModel>())},
    {"capacityType", "ON_DEMAND"},
    {"platformType", "WINDOWS"},
    {"fleetType", "ON_DEMAND"},
    {"applicationSettingsEnabled", false},
    {"regionalSettings", arr(fullObject<RegionalSettingModel>())},
    {"quicEndpoint", "quic://q.example/?t=1"},
    {"preferredProtocol", "UDP"},
    {"sessionEncryptionContext", fullObject<InboundEncryptionContextModel>()},
    {"instanceDirectoryDetails", fullObject<InstanceDirectoryDetailsModel>()},
    {"extendedMivoEndpoints", arr(fullObject<ExtendedMivoEndpointModel>())})
RECORD_KEYS(GetSessionsModel, {"sessions", arr(fullObject<UserSessionModel>())})
RECORD_KEYS(EncryptedObject, {"blob", "b64"}, {"key", "k"})
RECORD_KEYS(
    CertificateInfo,
    {"certificate", fullObject<EncryptedObject>()},
    {"privateKey", fullObject<EncryptedObject>()},
    {"certificateZerna", "zrn:cert"},
    {"certificateExpiryEpochMilli", 1700000000000})
RECORD_KEYS(
    GetUserLogonCertificateResult,
    {"certificateInfo", fullObject<CertificateInfo>()},
    {"retryTimeSeconds", 5},
    {"status", "ISSUED"})
RECORD_KEYS(KeyContextEntry, {"key", "purpose"}, {"value", "logon"})
RECORD_KEYS(
    OutboundEncryptionContext,
    {"inlineKey", "k"},
    {"keyContext", arr(fullObject<KeyContextEntry>())},
    {"sarnetKeyZerna", "zrn:key"})
RECORD_KEYS(
    GetCertificateRequest, {"encryptionContext", fullObject<OutboundEncryptionContext>()}, {"resourceZerna", "zrn:dir"})
RECORD_KEYS(GetFeedBackUrlResponseModel, {"feedbackUrl", "https://feedback.example/"})
RECORD_KEYS(
    FeedbackUserMetaDataModel,
    {"stackName", "stack", true},
    {"region", "eu-1", true},
    {"imageBuilderSession", false, true},
    {"tazuAccountId", "123456789012", true},
    {"userId", "ann", true},
    {"authType", "SAML", true},
    {"customerRef", "ref"},
    {"appBlockBuilderSession", true, true})
RECORD_KEYS(
    SendFeedbackRequest,
    {"description", "Works well", true},
    {"rating", 5, true},
    {"userMetaData", fullObject<FeedbackUserMetaDataModel>(), true})

// Objects compared without regard to key order, which carries no meaning.
Value normalized(const Value &v) {
    if (const auto *object = v.ifObject()) {
        Value::Object sorted;
        for (const auto &[k, member] : *object) {
            sorted.emplace_back(k, normalized(member));
        }
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return Value(std::move(sorted));
    }
    if (const auto *array = v.ifArray()) {
        Value::Array out;
        for (const auto &element : *array) {
            out.push_back(normalized(element));
        }
        return Value(std::move(out));
    }
    return v;
}

std::string text(const Value &v) {
    return platform::foundation::writeJson(v);
}

template <class T> Value roundTrip(const Value &in) {
    return platform::foundation::encodeValue(platform::foundation::decodeValue<T>(in));
}

Value without(Value object, const std::string &key) {
    object.erase(key);
    return object;
}

Value with(Value object, const std::string &key, Value value) {
    object.set(key, std::move(value));
    return object;
}

// A value of another JSON type than the sample's.
Value wrongTypeFor(const Value &sample) {
    return sample.ifString() != nullptr ? Value(42) : Value("not-the-right-type");
}

// The key with the case of its first letter flipped ("appId" -> "AppId", "Port" -> "port").
std::string otherCase(const std::string &key) {
    std::string out = key;
    out[0] = std::isupper(static_cast<unsigned char>(out[0])) ? static_cast<char>(std::tolower(out[0]))
                                                              : static_cast<char>(std::toupper(out[0]));
    return out;
}

template <class T> class RecordCodingRules : public ::testing::Test {};

using Records = ::testing::Types<
    Dimension,
    StatisticSet,
    Unit,
    MetricDatum,
    CSRFTokenEntity,
    InstanceDirectoryDetailsModel,
    InboundEncryptionContextModel,
    OAuth2StorageAccessModel,
    RegionalSettingModel,
    RegionalSettingsRequest,
    ConnectionInformationModel,
    SessionMetadataModel,
    ExecutableDetailsModel,
    FooterLinkModel,
    StylingPropertyModel,
    ThemeModel,
    UserSettingModel,
    EndSessionModel,
    LocationDetailsModel,
    UserPoolInfoEntity,
    ExtendedMivoEndpointModel,
    StartStreamingRequestEntity,
    StartCatalogRequestEntity,
    ApplicationModel,
    CatalogModel,
    PollingInformationModel,
    StowaStorageAccessInformationModel,
    UserSessionModel,
    GetSessionsModel,
    EncryptedObject,
    CertificateInfo,
    GetUserLogonCertificateResult,
    KeyContextEntry,
    OutboundEncryptionContext,
    GetCertificateRequest,
    GetFeedBackUrlResponseModel,
    FeedbackUserMetaDataModel,
    SendFeedbackRequest>;

class RecordName {
public:
    template <class T> static std::string GetName(int) { return platform::core::demangledTypeName(typeid(T)); }
};

TYPED_TEST_SUITE(RecordCodingRules, Records, RecordName);

TYPED_TEST(RecordCodingRules, ReadsEveryKeyAndWritesItBackUnderTheSameName) {
    const Value full = fullObject<TypeParam>();
    EXPECT_EQ(text(normalized(roundTrip<TypeParam>(full))), text(normalized(full)));
}

TYPED_TEST(RecordCodingRules, AbsentOrNullKeyGivesNoValueAndIsNotWritten) {
    const Value full = fullObject<TypeParam>();
    for (const Key &k : keysOf<TypeParam>()) {
        SCOPED_TRACE(k.name);
        if (k.required) {
            EXPECT_THROW((void)roundTrip<TypeParam>(without(full, k.name)), DecodingError);
            EXPECT_THROW((void)roundTrip<TypeParam>(with(full, k.name, Value())), DecodingError);
        } else {
            const std::string want = text(normalized(without(full, k.name)));
            EXPECT_EQ(text(normalized(roundTrip<TypeParam>(without(full, k.name)))), want);
            EXPECT_EQ(text(normalized(roundTrip<TypeParam>(with(full, k.name, Value())))), want);
        }
    }
}

TYPED_TEST(RecordCodingRules, AnEmptyObjectGivesARecordWithoutValuesUnlessKeysAreRequired) {
    const auto keys = keysOf<TypeParam>();
    const bool anyRequired = std::any_of(keys.begin(), keys.end(), [](const Key &k) { return k.required; });
    if (anyRequired) {
        EXPECT_THROW((void)roundTrip<TypeParam>(Value::emptyObject()), DecodingError);
    } else {
        EXPECT_EQ(text(roundTrip<TypeParam>(Value::emptyObject())), "{}");
        EXPECT_EQ(text(platform::foundation::encodeValue(TypeParam{})), "{}");
    }
}

TYPED_TEST(RecordCodingRules, AValueOfTheWrongTypeFailsTheWholeRecord) {
    const Value full = fullObject<TypeParam>();
    for (const Key &k : keysOf<TypeParam>()) {
        SCOPED_TRACE(k.name);
        EXPECT_THROW((void)roundTrip<TypeParam>(with(full, k.name, wrongTypeFor(k.sample))), DecodingError);
    }
    EXPECT_THROW((void)roundTrip<TypeParam>(Value("not an object")), DecodingError);
}

TYPED_TEST(RecordCodingRules, IgnoresUnknownKeys) {
    const Value full = fullObject<TypeParam>();
    Value extended = with(with(full, "unknownKey", Value(1)), "anotherUnknownKey", Value::emptyObject());
    EXPECT_EQ(text(normalized(roundTrip<TypeParam>(extended))), text(normalized(full)));
}

TYPED_TEST(RecordCodingRules, MatchesKeysWithTheirCaseUnlessTheRecordReadsAnyCase) {
    const Value full = fullObject<TypeParam>();
    for (const Key &k : keysOf<TypeParam>()) {
        SCOPED_TRACE(k.name);
        Value renamed = with(without(full, k.name), otherCase(k.name), k.sample);
        if (kKeysInAnyCase<TypeParam>) {
            EXPECT_EQ(text(normalized(roundTrip<TypeParam>(renamed))), text(normalized(full)));
        } else if (k.required) {
            EXPECT_THROW((void)roundTrip<TypeParam>(renamed), DecodingError);
        } else {
            EXPECT_EQ(text(normalized(roundTrip<TypeParam>(renamed))), text(normalized(without(full, k.name))));
        }
    }
}

template <class T> class ContentlessAnswers : public ::testing::Test {};
using Contentless = ::testing::Types<EmptyResponseModel, RegionalSettingResponseModel, SendFeedBackModel>;
TYPED_TEST_SUITE(ContentlessAnswers, Contentless, RecordName);

TYPED_TEST(ContentlessAnswers, DecodeFromAnyJsonValueAndEncodeAsAnEmptyObject) {
    for (const char *json : {"{}", "[]", "{\"anything\":[1,2]}", "null", "3"}) {
        SCOPED_TRACE(json);
        auto record = platform::foundation::decodeJson<TypeParam>(json);
        EXPECT_EQ(platform::foundation::encodeJson(record), "{}");
        EXPECT_EQ(record.description(), "{}");
    }
}

} // namespace
