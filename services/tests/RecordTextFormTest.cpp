// Text forms of records go to logs: none of them may carry a secret.

#include "services/models/CSRFTokenEntity.h"
#include "services/models/ConnectionInformationModel.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/GatewayResponseEntity.h"
#include "services/models/GatewaySettingsEntity.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/RegionalSettingModel.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserPoolInfoEntity.h"
#include "services/models/UserSessionModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace services;

// Each planted secret in these builders starts with "SECRET-", so a test can search a text for
// that one prefix instead of for each value. Values without the prefix, such as the token's name
// here, are the ones the text form may show.
CSRFTokenEntity csrf() {
    return CSRFTokenEntity("X-Csrf-Token", "SECRET-csrf");
}

UserPoolInfoEntity userPool() {
    return UserPoolInfoEntity("ann", "pool-1", "client-1", "SECRET-refresh");
}

// Key and value of the context map are both marked, because masking the values alone would still
// print "SECRET-kc-name". The expected form is therefore an empty object, "keyContext":{}, and not
// a map of masked values.
InboundEncryptionContextModel encryptionContext() {
    return InboundEncryptionContextModel(
        "SECRET-inline", std::map<std::string, std::string>{{"SECRET-kc-name", "SECRET-kc-value"}}, "zrn:key");
}

ConnectionInformationModel connection() {
    ConnectionInformationModel c;
    c.webSocketUrl = "wss://gw.example/stream?sessionId=SECRET-url-session&KalvorAuthToken=SECRET-url-token";
    c.mivoConnectionAuthToken = "SECRET-mivo-token";
    c.sessionId = "SECRET-session-id";
    return c;
}

// The attributes mix three keys whose values must be masked with one, region, that must stay
// readable. The keys are spelled in lower, mixed and upper case, and the expected text keeps each
// spelling while it hides the value.
ExtendedMivoEndpointModel endpoint() {
    return ExtendedMivoEndpointModel(
        "QUIC",
        "h.example",
        "443",
        std::nullopt,
        std::nullopt,
        "ZENTRO",
        "SECRET-gateway-token",
        std::nullopt,
        ExtendedMivoEndpointModel::Attributes{
            {"zentroconduitid", "SECRET-conduit"},
            {"RoutingPath", "SECRET-routing"},
            {"AUTHTOKEN", "SECRET-attr-token"},
            {"region", "eu-1"}});
}

// Nests the records of the other builders, directly and inside a vector, so that its text shows
// whether masking also reaches records held by a record.
UserSessionModel session() {
    UserSessionModel s;
    s.connectionInformation = connection();
    s.sessionEncryptionContext = encryptionContext();
    s.extendedMivoEndpoints = std::vector<ExtendedMivoEndpointModel>{endpoint()};
    // A URL in a plain field of the session itself: the query has to be cut here too, not just in
    // the nested connection.
    s.quicEndpoint = "quic://q.example/path?KalvorAuthToken=SECRET-quic-token";
    s.instanceStatus = "ACTIVE";
    return s;
}

// The three URLs carry different markers, so the text printed by a failed check tells which field
// leaked.
StartStreamingRequestEntity startStreaming() {
    StartStreamingRequestEntity r;
    r.CSRFToken = csrf();
    r.UserPoolInfo = userPool();
    r.SessionContext = "SECRET-session-context";
    r.GatewayEndpoint = "wss://gw.example/?KalvorAuthToken=SECRET-gateway-query";
    r.QuicEndpoint = "quic://q.example/?KalvorAuthToken=SECRET-quic-query";
    r.ReconnectEndpoint = "wss://r.example/?KalvorAuthToken=SECRET-reconnect-query";
    r.ExtendedMivoEndpoints = std::vector<ExtendedMivoEndpointModel>{endpoint()};
    r.Region = "eu-1";
    return r;
}

StartCatalogRequestEntity startCatalog() {
    StartCatalogRequestEntity r;
    r.CSRFToken = csrf();
    r.UserPoolInfo = userPool();
    r.SessionContext = "SECRET-session-context";
    r.FleetName = "fleet";
    return r;
}

// The record is built and described only when describe is called, which happens inside the loop's
// trace, so a failure there is reported with the case's name. The parts in shows are searched for
// one by one, so their order and the record's other fields don't matter.
struct Case {
    const char *name;
    std::function<std::string()> describe;
    std::vector<std::string> shows;
};

// The expected parts are of two kinds. Masks prove that a secret field is still printed in hidden
// form, and plain values such as "region":"eu-1" prove that masking does not wipe out what a log
// reader needs.
std::vector<Case> everyRecordWithSecrets() {
    return {
        {"CSRFTokenEntity",
         [] { return csrf().description(); },
         {"\"TokenName\":\"X-Csrf-Token\"", "\"TokenValue\":\"xxx\""}},
        {"InboundEncryptionContextModel",
         [] { return encryptionContext().description(); },
         {"\"inlineKey\":\"xxx\"", "\"keyContext\":{}", "\"sarnetKeyZerna\":\"zrn:key\""}},
        {"OAuth2StorageAccessModel",
         [] {
             OAuth2StorageAccessModel m;
             m.AccessToken = "SECRET-access";
             m.StorageAccessType = "DRIVE";
             return m.description();
         },
         {"\"AccessToken\":\"xxx\"", "\"StorageAccessType\":\"DRIVE\""}},
        {"UserPoolInfoEntity",
         [] { return userPool().description(); },
         {"\"Username\":\"ann\"", "\"RefreshToken\":\"xxx\""}},
        {"ConnectionInformationModel",
         [] { return connection().description(); },
         {"\"webSocketUrl\":\"wss://gw.example/stream?xxx\"",
          "\"mivoConnectionAuthToken\":\"xxx\"",
          "\"sessionId\":\"xxx\""}},
        {"ExtendedMivoEndpointModel",
         [] { return endpoint().description(); },
         {"\"GatewayAuthToken\":\"xxx\"",
          "\"zentroconduitid\":\"xxx\"",
          "\"RoutingPath\":\"xxx\"",
          "\"AUTHTOKEN\":\"xxx\"",
          "\"region\":\"eu-1\""}},
        {"UserSessionModel",
         [] { return session().description(); },
         {"\"inlineKey\":\"xxx\"",
          "\"keyContext\":{}",
          "\"mivoConnectionAuthToken\":\"xxx\"",
          "\"webSocketUrl\":\"wss://gw.example/stream?xxx\"",
          "\"quicEndpoint\":\"quic://q.example/path?xxx\"",
          "\"GatewayAuthToken\":\"xxx\"",
          "\"instanceStatus\":\"ACTIVE\""}},
        {"GetSessionsModel",
         [] {
             GetSessionsModel m;
             // Two sessions, because masking that stopped after the first element would leave the
             // markers of the second in the text.
             m.sessions = std::vector<UserSessionModel>{session(), session()};
             return m.description();
         },
         {"\"inlineKey\":\"xxx\"",
          "\"keyContext\":{}",
          "\"mivoConnectionAuthToken\":\"xxx\"",
          "\"webSocketUrl\":\"wss://gw.example/stream?xxx\"",
          "\"quicEndpoint\":\"quic://q.example/path?xxx\""}},
        {"StartStreamingRequestEntity",
         [] { return startStreaming().description(); },
         {"\"TokenValue\":\"xxx\"",
          "\"RefreshToken\":\"xxx\"",
          "\"SessionContext\":\"xxx\"",
          "\"GatewayEndpoint\":\"wss://gw.example/?xxx\"",
          "\"QuicEndpoint\":\"quic://q.example/?xxx\"",
          "\"ReconnectEndpoint\":\"wss://r.example/?xxx\"",
          "\"GatewayAuthToken\":\"xxx\"",
          "\"Region\":\"eu-1\""}},
        {"StartCatalogRequestEntity",
         [] { return startCatalog().description(); },
         {"\"TokenValue\":\"xxx\"",
          "\"RefreshToken\":\"xxx\"",
          "\"SessionContext\":\"xxx\"",
          "\"FleetName\":\"fleet\""}},
        {"GatewaySettingsEntity",
         [] {
             // The cookie and the CSRF token go in, but the expected text holds the endpoint
             // alone: this record keeps its secrets out by leaving the fields out, not by printing
             // a mask.
             CookiesDict cookies{
                 {"session", HttpCookie{"session", "SECRET-cookie", "portal.example", "/", true, true, std::nullopt}}};
             return GatewaySettingsEntity("https://api.example/", csrf(), cookies).description();
         },
         {"{ apiEndpoint: \"https://api.example/\" }"}},
        {"GatewayResponseEntity",
         [] { return GatewayResponseEntity<UserSessionModel>(true, 200, session(), "").description(); },
         {"payload: xxx"}},
    };
}

TEST(RecordTextForm, PrintsNoSecretOfAnyRecordAndMasksWhereTheyStood) {
    std::string everything;
    for (const auto &c : everyRecordWithSecrets()) {
        SCOPED_TRACE(c.name);
        const std::string text = c.describe();
        // Finding the masks is not enough, since a text could hold both a mask and the secret, for
        // example in a nested record. This search catches that.
        EXPECT_EQ(text.find("SECRET-"), std::string::npos) << text;
        for (const auto &part : c.shows) {
            // An empty or failed text would pass the search above, so the expected parts must be
            // found as well.
            EXPECT_NE(text.find(part), std::string::npos) << "missing " << part << " in " << text;
        }
        everything += text + "\n";
    }
    // Searches for the word without its hyphen, so a marker cut short to "SECRET" is found too.
    EXPECT_EQ(everything.find("SECRET"), std::string::npos) << everything;
}

TEST(RecordTextForm, LeavesTheRecordItselfUnchanged) {
    // Built by a second call and not copied from the described record, so a change made to that
    // record by description() shows up as a difference.
    const auto before = startStreaming();
    auto record = startStreaming();
    (void)record.description();
    (void)record.description();
    EXPECT_TRUE(record == before);

    const auto sessionBefore = session();
    auto s = session();
    const std::string first = s.description();
    // Equal texts alone prove little: a record masked in place would also print the same masks the
    // second time. The comparison and the two direct reads that follow show that the original
    // still holds its secrets.
    EXPECT_EQ(s.description(), first);
    EXPECT_TRUE(s == sessionBefore);
    EXPECT_EQ(s.connectionInformation->mivoConnectionAuthToken, "SECRET-mivo-token");
    // The text shows this map as {}, so a size of 1 means that it was not the record's own map
    // that was emptied.
    EXPECT_EQ(s.sessionEncryptionContext->keyContext->size(), 1u);
}

// The records do not share one rule. An absent refresh token or gateway token prints as xxx, while
// an absent inline key or access token is left out. An empty CSRF token prints as xxx, but an
// empty refresh token prints as "". Code that unifies the masking would change some of these
// texts.
TEST(RecordTextForm, FollowsEachRecordsRuleForAbsentAndEmptySecrets) {
    struct Expect {
        const char *name;
        std::string text;
        std::string want;
    };
    UserPoolInfoEntity emptyToken("ann", "p", "c", "");
    UserPoolInfoEntity noToken;
    // The map is present but empty and prints as {}, just as a masked map with entries does, so
    // the text does not tell the two apart.
    InboundEncryptionContextModel noKey(std::nullopt, std::map<std::string, std::string>{}, std::nullopt);
    OAuth2StorageAccessModel noAccessToken;
    noAccessToken.StorageAccessType = "DRIVE";
    ConnectionInformationModel onlyUrl;
    onlyUrl.webSocketUrl = "wss://gw.example/no-query";
    ExtendedMivoEndpointModel bare;
    // Whole texts are compared here, so the order of the members counts, and an absent member must
    // be missing altogether rather than printed as null.
    const Expect cases[] = {
        {"empty csrf token", CSRFTokenEntity::Empty().description(), R"({"TokenName":"","TokenValue":"xxx"})"},
        {"empty refresh token shows empty",
         emptyToken.description(),
         R"({"Username":"ann","UserPoolId":"p","ClientId":"c","RefreshToken":""})"},
        {"absent refresh token shows xxx", noToken.description(), R"({"RefreshToken":"xxx"})"},
        {"absent inline key stays absent", noKey.description(), R"({"keyContext":{}})"},
        {"absent access token stays absent", noAccessToken.description(), R"({"StorageAccessType":"DRIVE"})"},
        {"url without query unchanged", onlyUrl.description(), R"({"webSocketUrl":"wss://gw.example/no-query"})"},
        {"endpoint without token shows xxx", bare.description(), R"({"GatewayAuthToken":"xxx"})"},
        {"gateway answer without payload",
         GatewayResponseEntity<UserSessionModel>(false, 403, std::nullopt, "Forbidden").description(),
         "{\n  succeed: false,\n  httpStatusCode: 403,\n  error: Forbidden,\n  payload: <nil>\n}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.want);
    }
}

// description() must not throw at a caller that merely wants to log. When encoding fails it
// returns a constant text, which carries nothing of the record's content.
TEST(RecordTextForm, GivesTheFixedFailureTextWhenTheCopyCannotBeEncoded) {
    StartStreamingRequestEntity r;
    // JSON has no notation for NaN, so this number cannot be encoded.
    r.ApplicationClickTimeInUtc = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(r.description(), "<StartStreamingRequest.description.failed!>");
    SessionMetadataModel m;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    m.mivoVersion = std::string("\xff\xfe");
    EXPECT_EQ(m.description(), "<SessionMetadataModel.description.failed!>");
    ExtendedMivoEndpointModel e;
    // 0xc3 opens a two-byte UTF-8 sequence, and the string ends before the second byte.
    e.Hostname = std::string("\xc3");
    EXPECT_EQ(e.description(), "<ExtendedMivoEndpointModel.description.failed!>");
}

// A record of this test alone, to show the default text form apart from the portal's records.
struct Draft : DescribedRecord<Draft> {
    std::optional<std::string> title;
    std::optional<std::string> password;
    // Here so that a test can make the encoding fail: an infinite weight has no JSON form.
    std::optional<double> weight;

    // Names each member once, with its JSON key. The order of the calls is the order of the
    // members in the text.
    template <class Fields> void fields(Fields &f) {
        f("title", title);
        f("password", password);
        f("weight", weight);
    }
    // Sets the mask without looking at the old value, so an absent password would print as xxx
    // too. It overwrites the object it is called on, which is why description() has to call it on
    // a copy.
    void maskSecrets() { password = "xxx"; }
};

TEST(RecordTextForm, TheDefaultMasksACopyAndNamesItsFailureAfterTheType) {
    Draft d;
    d.title = "t";
    d.password = "SECRET-pw";
    EXPECT_EQ(d.description(), R"({"title":"t","password":"xxx"})");
    EXPECT_EQ(d.password, "SECRET-pw");
    // The failing path is checked as well: the password must be intact after it, just as after a
    // successful description.
    d.weight = std::numeric_limits<double>::infinity();
    EXPECT_EQ(d.description(), "<Draft.description.failed!>");
    EXPECT_EQ(d.password, "SECRET-pw");
}

TEST(RecordTextForm, ThemeDefaultsAndValidity) {
    auto a = ThemeModel::generateDefaultTheme();
    auto b = ThemeModel::generateDefaultTheme();
    EXPECT_TRUE(a == b);
    // Emptying the links of one theme must not touch the other, so each generated theme has to own
    // its list.
    a.footerLinks->clear();
    EXPECT_EQ(b.footerLinks->size(), 2u);
    // The default theme has a logo but no name, as the text below shows, and without a name a
    // theme is not valid.
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(
        b.description(),
        R"({"organizationLogoURL":"pack://application:,,,/Resources/quorvel-banner.png","footerLinks":[)"
        R"({"footerLinkURL":"https://tazu.example.com/service-terms/","displayName":"Tazu Service Terms"},)"
        R"({"footerLinkURL":"https://tazu.example.com/quorvel2/","displayName":"Learn More"}]})");

    struct Case {
        std::optional<std::string> name, logo;
        bool valid;
    };
    // A theme needs a name that is not empty and a logo. The name is not trimmed: a single blank
    // counts as a name, while "" does not.
    const Case cases[] = {{"", "logo", false}, {" ", "logo", true}, {"n", std::nullopt, false}, {"n", "l", true}};
    for (const auto &c : cases) {
        ThemeModel t;
        t.themeName = c.name;
        t.organizationLogoURL = c.logo;
        EXPECT_EQ(t.isValid(), c.valid);
    }
}

} // namespace
