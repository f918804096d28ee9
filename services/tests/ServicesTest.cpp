/*
 * Checks language look-up, the JSON conversion of records, the texts of service errors and the
 * parsing of transport names, all in memory. Several tests are tables: a row holds an input or a
 * finished text with the result expected, and a loop compares them under a trace that names the
 * row. The JSON tests call the converter through its interface with a small record whose members
 * are listed in one function, which serves both writing and reading. Each test builds the objects
 * it needs, so the tests can run in any order.
 */
#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiError.h"
#include "services/LanguageService.h"
#include "services/QuorvelEndpointParserError.h"
#include "services/ServiceError.h"
#include "services/TransportType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace services;

TEST(LanguageService, LooksUpByCodeIgnoringCaseAndSurroundingBlanks) {
    LanguageService s;
    struct Case {
        const char *code;
        const char *want;
    };
    // Blanks are dropped only at the ends: " FR \n" becomes "fr" and is found, while "e n" keeps
    // its inner blank and does not turn into "en". An unknown or empty code gives null, not an
    // exception.
    const Case cases[] = {
        {"fr", "French"}, {" FR \n", "French"}, {"En", "English"}, {"de", nullptr}, {"", nullptr}, {"e n", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        auto found = s.getLanguageByCode(c.code);
        if (c.want == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Ends the test on null, before the next line reads the name through the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name(), c.want);
        }
    }
}

TEST(LanguageService, LooksUpByNameIgnoringCaseAndSurroundingBlanks) {
    LanguageService s;
    EXPECT_EQ(s.getLanguageByName("english")->code(), "en");
    EXPECT_EQ(s.getLanguageByName("\tFRENCH ")->code(), "fr");
    // The whole name has to match; the beginning of one is not enough.
    EXPECT_EQ(s.getLanguageByName("Eng"), nullptr);
    EXPECT_EQ(s.getLanguageByName(""), nullptr);
    auto all = s.getSupportedLanguages();
    std::vector<std::string> names;
    for (const auto &l : all) {
        names.push_back(l->name());
    }
    // Sorted first, so the test does not depend on the order in which the service lists its
    // languages.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"English", "French"}));
    // This compares the returned pointers, so two separate objects with equal content would fail.
    EXPECT_EQ(s.getLanguageByCode("en"), s.getLanguageByName("English")) << "one entity per language";
}

struct Request {
    std::optional<std::string> SessionId;
    // The trailing underscore keeps the member from clashing with the name of its type. The JSON
    // key, given in fields(), has no underscore.
    std::optional<TransportType> TransportType_;
    std::optional<double> Ratio;
    // Takes the members by reference to non-const, since reading JSON fills them through the same
    // calls that writing uses to visit them.
    template <class Fields> void fields(Fields &f) {
        f("SessionId", SessionId);
        f("TransportType", TransportType_);
        f("Ratio", Ratio);
    }
    friend bool operator==(const Request &, const Request &) = default;
};

TEST(JsonConverterService, RoundTripsRecordsAsTextAndBytes) {
    JsonConverterService converter;
    IJsonConverterService &service = converter;
    // Absent members are left out, not written as null, so a record with nothing set becomes an
    // empty object.
    EXPECT_EQ(service.serialize(Request{}), "{}");
    // 0.25 has an exact binary form, so the ratio can be compared with == after the round trip.
    Request r{"s-1", TransportType::UDP, 0.25};
    EXPECT_EQ(service.serialize(r), R"({"SessionId":"s-1","TransportType":"UDP","Ratio":0.25})");
    EXPECT_EQ(service.deserialize<Request>(service.serialize(r)), r);
    EXPECT_EQ(service.deserializeData<Request>(service.serializeData(r)), r);
}

TEST(JsonConverterService, FailuresAreJsonSerializationErrors) {
    JsonConverterService converter;
    IJsonConverterService &service = converter;
    struct Case {
        const char *name;
        const char *text;
    };
    // The rows fail at different points: text that is no JSON, a string that names no transport,
    // and a number where a string belongs. The caller sees the same error case for all three.
    const Case cases[] = {
        {"empty text", ""},
        {"transport in lower case", R"({"TransportType":"udp"})"},
        {"wrong type", R"({"SessionId":5})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)service.deserialize<Request>(c.text);
            // Reached only if nothing was thrown. Unlike FAIL, it does not leave the function, so
            // the remaining rows still run.
            ADD_FAILURE();
        } catch (const platform::foundation::JsonSerializationError &e) {
            EXPECT_EQ(e.errorCase(), platform::foundation::JsonSerializationError::Case::decodeFailed);
            EXPECT_TRUE(e.description().starts_with("Decoding from JSON data failed: "));
        }
    }
    // NaN cannot be written as JSON, which makes the encoding fail.
    Request nan{"x", std::nullopt, std::nan("")};
    try {
        (void)service.serialize(nan);
        FAIL();
    } catch (const platform::foundation::JsonSerializationError &e) {
        EXPECT_EQ(e.errorCase(), platform::foundation::JsonSerializationError::Case::encodeFailed);
        // Only the start and the end of the text are compared, which leaves open how the type's
        // name is qualified before "Request".
        EXPECT_TRUE(e.description().starts_with("Encoding ")) << e.description();
        EXPECT_TRUE(e.description().ends_with("Request as JSON data failed")) << e.description();
    }
}

TEST(ServiceErrors, DescribeThemselves) {
    struct Case {
        const char *name;
        std::string got;
        std::string want;
    };
    // A portal status of -1 stands for no status: the text then drops the status and the closing
    // full stop. 0 is printed like any other status, so a test for "greater than zero" would be
    // wrong here.
    const Case cases[] = {
        {"validation",
         ServiceError::validation("QuorvelSessionService", "launch", "no stack").description(),
         "QuorvelSessionService launch had error: no stack"},
        {"gateway",
         ServiceError::gateway("QuorvelSessionService", "getSessions", "timed out").description(),
         "QuorvelSessionService had error making API call getSessions: timed out"},
        {"nilObject",
         ServiceError::nilObject("QuorvelSessionService", "endUserSession", "endSessionModel").description(),
         "QuorvelSessionService endUserSession has endSessionModel nil"},
        {"notImplemented",
         ServiceError::notImplemented("FeedbackService", "send").description(),
         "FeedbackService send not implemented"},
        {"portal without status",
         KalvorPortalApiError::getFailed("getSessions", "/api/session", "refused", -1).description(),
         "KalvorPortalApi getSessions for: /api/session failed. Error: refused"},
        {"portal status 0",
         KalvorPortalApiError::getFailed("ping", "/api/sping", "x", 0).description(),
         "KalvorPortalApi ping for: /api/sping failed. Error: x, and httpStatusCode: 0."},
        {"portal status 500",
         KalvorPortalApiError::getFailed("getStack", "/api/stack", "boom", 500).description(),
         "KalvorPortalApi getStack for: /api/stack failed. Error: boom, and httpStatusCode: 500."},
        {"endpoint invalid input",
         QuorvelEndpointParserError::invalidInput("wss://h:443/x", TransportType::TCP, "", "port").description(),
         "EndpointParser (endPoint: wss://h:443/x, transportType: TCP, quicEndPoint: ) failed because value of port is "
         "invalid"},
        {"endpoint not found",
         QuorvelEndpointParserError::notFound("e", TransportType::UDP, "q", "sessionId").description(),
         "EndpointParser (endPoint: e, transportType: UDP, quicEndPoint: q) failed because could not extract value of "
         "sessionId"},
        {"endpoint invalid, empty message",
         QuorvelEndpointParserError::invalidEndpoint("").description(),
         "Endpoint is invalid, Error:  "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    // The text leaves out -1, but the accessor still returns it, so callers can tell that there
    // was no status.
    auto noStatus = KalvorPortalApiError::getFailed("m", "/r", "e", -1);
    EXPECT_EQ(noStatus.httpStatusCode(), -1);
    EXPECT_EQ(noStatus.method(), "m");
    EXPECT_EQ(noStatus.errorMessage(), "e");
}

// Case matters here, unlike in the language look-up, and an unknown name gives an empty optional,
// not an exception.
TEST(TransportType, RawValuesMatchExactly) {
    EXPECT_EQ(transportTypeFromRawValue("UDP"), TransportType::UDP);
    EXPECT_EQ(transportTypeFromRawValue("TCP"), TransportType::TCP);
    EXPECT_EQ(transportTypeFromRawValue("udp"), std::nullopt);
    EXPECT_EQ(transportTypeFromRawValue("QUIC"), std::nullopt);
}

} // namespace
