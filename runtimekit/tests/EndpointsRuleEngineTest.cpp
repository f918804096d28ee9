/*
 * Resolves endpoints from a small partitions document and rule set, and checks the URL, headers
 * and properties, or the error, that come out. The tests build an engine from these two texts, and
 * resolve turns a Params into a request context and hands it to that engine. A matching rule gives
 * a result, either an endpoint or an error message, whereas malformed documents, an exhausted rule
 * set and an empty URL surface as exceptions. The last test decodes property JSON directly,
 * without an engine.
 */
#include "runtimekit/EndpointsRuleEngine.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EndpointProperty.h"
#include "runtimekit/EndpointsRequestContext.h"

#include <platform/foundation/Value.h>

#include <tazu/common/error.h>
#include <tazu/sdkutils/sdkutils.h>

#include <gtest/gtest.h>

namespace runtimekit {
namespace {

using platform::foundation::Value;

// The backslashes are doubled for JSON, as the raw string passes them on unchanged; the regular
// expression itself reads \- and \w. It also matches regions that are not listed: eu-west-2 is
// absent from the regions but still gets the suffix tazu.example.
constexpr const char *kPartitions = R"JSON({
  "version": "1.1",
  "partitions": [
    {"id": "tazu", "regionRegex": "^(us|eu)\\-\\w+\\-\\d+$",
     "outputs": {"name": "tazu", "dnsSuffix": "tazu.example", "supportsFIPS": true},
     "regions": {"us-east-1": {"description": "US East"}}}
  ]
})JSON";

// Rules are tried from the top and the first whose conditions hold decides, so their order
// matters: UseFIPS gives the error even when a region is set, and Endpoint wins over Region. In
// the tree, the rule that needs Tags has to stand before the one without conditions, which would
// otherwise take every region.
constexpr const char *kRuleSet = R"JSON({
  "version": "1.0",
  "serviceId": "svc",
  "parameters": {
    "Region": {"type": "string"},
    "UseFIPS": {"type": "boolean", "required": true, "default": false},
    "Endpoint": {"type": "string"},
    "Tags": {"type": "stringArray"}
  },
  "rules": [
    {"type": "error", "conditions": [{"fn": "booleanEquals", "argv": [{"ref": "UseFIPS"}, true]}],
     "error": "FIPS is not offered here"},
    {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Endpoint"}]}],
     "endpoint": {"url": "{Endpoint}", "properties": {}, "headers": {}}},
    {"type": "tree", "conditions": [
        {"fn": "isSet", "argv": [{"ref": "Region"}]},
        {"fn": "tazu.partition", "argv": [{"ref": "Region"}], "assign": "PartitionResult"}], "rules": [
      {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Tags"}]}],
       "endpoint": {"url": "https://svc.{Region}.{PartitionResult#dnsSuffix}",
                    "properties": {
                      "flag": true,
                      "name": "{Region}",
                      "number": 5,
                      "nothing": null,
                      "authSchemes": [{"name": "sigv4", "signingRegion": "{Region}", "disableDoubleEncoding": true}],
                      "nested": {"kept": "yes", "on": false, "count": 3, "gone": null, "inner": ["x"]},
                      "mixed": ["text", true, {"k": "v"}, 7, null, ["deep"]]
                    },
                    "headers": {"x-pair": ["{Region}", "{Tags#[1]}"], "x-one": ["1"]}}},
      {"type": "endpoint", "conditions": [],
       "endpoint": {"url": "https://svc.{Region}.{PartitionResult#dnsSuffix}", "properties": {}, "headers": {}}}
    ]}
  ]
})JSON";

// The defaults let a case name only the parameters it sets. An empty optional means that the
// parameter is absent, which is not the same as an empty string.
struct Params {
    std::optional<std::string> region = std::nullopt;
    std::optional<bool> useFips = std::nullopt;
    std::optional<std::string> endpoint = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;
};

// Passes all four parameters on without checking them: adding an empty optional leaves the
// parameter out of the context, so the rule set's own default applies, such as false for UseFIPS.
ResolvedEndpoint resolve(const EndpointsRuleEngine &engine, const Params &params) {
    EndpointsRequestContext context;
    context.add("Region", params.region);
    context.add("UseFIPS", params.useFips);
    context.add("Endpoint", params.endpoint);
    context.add("Tags", params.tags);
    return engine.resolve(context);
}

// Returns 0 when nothing is thrown, so an unexpected success shows up as a wrong code. Exceptions
// of other types pass through and fail the test.
int failureCode(const std::function<void()> &body) {
    try {
        body();
    } catch (const CommonRunTimeError &error) {
        return error.crtError().code;
    }
    return 0;
}

TEST(EndpointsRuleEngine, ResolvesATableOfContexts) {
    // One engine serves all the cases, so a context must leave nothing behind that changes the
    // next result.
    EndpointsRuleEngine engine(kPartitions, kRuleSet);
    struct Case {
        const char *name;
        Params params;
        std::string wantUrl;
        std::map<std::string, std::vector<std::string>> wantHeaders;
    };
    const Case kCases[] = {
        {"a configured endpoint", {.endpoint = "https://example.test/base"}, "https://example.test/base", {}},
        {"a region alone: no headers, no properties",
         {.region = "us-east-1"},
         "https://svc.us-east-1.tazu.example",
         {}},
        {"absent values add nothing",
         {.region = "eu-west-2", .useFips = std::nullopt},
         "https://svc.eu-west-2.tazu.example",
         {}},
        {"a header with two values keeps both in order",
         {.region = "us-east-1", .tags = std::vector<std::string>{"a", "b"}},
         "https://svc.us-east-1.tazu.example",
         {{"x-one", {"1"}}, {"x-pair", {"us-east-1", "b"}}}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ResolvedEndpoint resolved = resolve(engine, c.params);
        // Null if the result is an error rule's message, hence the ASSERT before it is used. It
        // points into resolved, which has to stay alive for the checks.
        const ResolvedEndpoint::Endpoint *endpoint = resolved.ifEndpoint();
        ASSERT_NE(endpoint, nullptr);
        EXPECT_EQ(endpoint->url, c.wantUrl);
        EXPECT_EQ(endpoint->headers, c.wantHeaders);
        // Only the rule that needs Tags declares properties, so a case without tags must have
        // none.
        if (!c.params.tags) {
            EXPECT_TRUE(endpoint->properties.empty());
        }
    }
}

TEST(EndpointsRuleEngine, PropertiesKeepTheirKindsAndDropNumbersAndNullsInside) {
    // The conversion depends on depth. At the top level the number 5 and the null become empty
    // strings so that their keys survive, while inside objects and arrays both are dropped: nested
    // loses count and gone, and the six elements of mixed become four.
    EndpointsRuleEngine engine(kPartitions, kRuleSet);
    ResolvedEndpoint resolved = resolve(engine, {.region = "us-east-1", .tags = std::vector<std::string>{"a", "b"}});
    ASSERT_NE(resolved.ifEndpoint(), nullptr);
    const auto &properties = resolved.ifEndpoint()->properties;
    std::map<std::string, Value> want = {
        {"flag", Value(true)},
        {"name", Value("us-east-1")},
        {"number", Value("")},
        {"nothing", Value("")},
        {"authSchemes",
         Value(Value::Array{Value(Value::Object{
             {"disableDoubleEncoding", Value(true)},
             {"name", Value("sigv4")},
             {"signingRegion", Value("us-east-1")}})})},
        {"nested",
         Value(
             Value::Object{{"inner", Value(Value::Array{Value("x")})}, {"kept", Value("yes")}, {"on", Value(false)}})},
        {"mixed",
         Value(Value::Array{
             Value("text"), Value(true), Value(Value::Object{{"k", Value("v")}}), Value(Value::Array{Value("deep")})})},
    };
    // Compares whole maps, so a property too many fails as well as a missing or altered one.
    EXPECT_EQ(properties, want);
}

TEST(EndpointsRuleEngine, ErrorRulesAreResultsAndAnExhaustedSetFails) {
    EndpointsRuleEngine engine(kPartitions, kRuleSet);
    // The region alone would resolve, so the message shows that the error rule is reached first.
    // It comes back as a result and is not thrown.
    ResolvedEndpoint error = resolve(engine, {.region = "us-east-1", .useFips = true});
    ASSERT_NE(error.ifError(), nullptr);
    EXPECT_EQ(error.ifError()->message, "FIPS is not offered here");

    // With nothing set, UseFIPS defaults to false, Endpoint is not set and the tree needs a
    // Region, so no rule is left and the engine throws.
    EXPECT_EQ(failureCode([&] { (void)resolve(engine, {}); }), TAZU_ERROR_SDKUTILS_ENDPOINTS_RULESET_EXHAUSTED);
}

// An empty string is a value that is set, so the Endpoint rule matches and produces an empty URL,
// which is refused instead of falling through to the next rule.
TEST(EndpointsRuleEngine, AnEmptyUrlIsRefused) {
    EndpointsRuleEngine engine(kPartitions, kRuleSet);
    try {
        (void)resolve(engine, {.endpoint = ""});
        FAIL() << "an empty URL resolved";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError(), CRTError(TAZU_ERROR_INVALID_ARGUMENT, "Url length can not be zero"));
    }
}

TEST(EndpointsRuleEngine, MalformedDocumentsFailWithTheirCodes) {
    struct Case {
        const char *name;
        const char *partitions;
        const char *ruleSet;
        int want;
    };
    // In the first case both documents are broken, and the partitions code it expects shows that
    // the partitions are parsed first. The last case has good partitions, so its error can only
    // come from the rule set.
    const Case kCases[] = {
        {"partitions that are not JSON, before the rule set", "{", "{", TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"partitions without partitions",
         R"({"version": "1.0"})",
         kRuleSet,
         TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"a partition without outputs",
         R"({"version": "1.0", "partitions": [{"id": "p"}]})",
         kRuleSet,
         TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"a rule set that is not JSON", kPartitions, "[", TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The engine is built inside the closure because the constructor itself has to throw;
        // nothing is resolved here.
        EXPECT_EQ(failureCode([&] { EndpointsRuleEngine engine(c.partitions, c.ruleSet); }), c.want);
    }
}

TEST(EndpointProperty, DecodesEachTopLevelKindAndRefusesWhatIsNoObject) {
    auto properties = EndpointProperty::decodeProperties(R"({"a": [1, "x", null, false], "b": 2.5, "c": {"d": null}})");
    ASSERT_EQ(properties.size(), 3u);
    // The number and the null are removed and the other two elements keep their order, so four
    // elements become two.
    EXPECT_EQ(properties.at("a").erasedValue(), Value(Value::Array{Value("x"), Value(false)}));
    EXPECT_EQ(properties.at("b").erasedValue(), Value(""));
    // The object stays although its only member was a null; it becomes empty and is not dropped.
    EXPECT_EQ(properties.at("c").erasedValue(), Value::emptyObject());
    EXPECT_TRUE(EndpointProperty::decodeProperties("{}").empty());
    // An array is valid JSON but has no property names, and it is refused with the same exception
    // type as the truncated text below.
    EXPECT_THROW((void)EndpointProperty::decodeProperties("[]"), EndpointPropertyDecodingError);
    EXPECT_THROW((void)EndpointProperty::decodeProperties("{\"a\":"), EndpointPropertyDecodingError);
}

} // namespace
} // namespace runtimekit
