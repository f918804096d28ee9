/*
 * Follows an endpoint from rules to a rewritten request: a resolver evaluates a JSON rule set
 * against parameters, the auth schemes in the endpoint's properties are parsed and one is chosen,
 * and a middleware puts the URL, headers and signing facts into the request and its context. The
 * tests take these stages in that order and then run them together, failures included. They share
 * one rule set, one parameter type and a snapshot of the context's signing entries that is
 * compared before and after a step. The last test covers a separate step, which fills in an absent
 * idempotency token before serialization.
 */
#include "clientruntime/ClientError.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/DefaultEndpointResolver.h"
#include "clientruntime/DefaultInterceptorContext.h"
#include "clientruntime/EndpointResolverMiddleware.h"
#include "clientruntime/EndpointsAuthScheme.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdempotencyTokenMiddleware.h"
#include "clientruntime/URIBuilder.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace endpointstest {

using namespace clientruntime;
using platform::foundation::Value;

// A rule set of our own over the empty partitions document: an error rule for FIPS, an explicit endpoint, a
// regional endpoint with headers and properties of every kind when tags are set, a plain regional one, and an
// error rule for the rest.
constexpr const char *kRuleSet = R"JSON({
  "version": "1.0",
  "parameters": {
    "Region": {"type": "string"},
    "UseFIPS": {"type": "boolean", "required": true, "default": false},
    "Endpoint": {"type": "string"},
    "Tags": {"type": "stringArray"}
  },
  "rules": [
    {"type": "error", "conditions": [{"fn": "booleanEquals", "argv": [{"ref": "UseFIPS"}, true]}],
     "error": "FIPS endpoints are not offered by this service"},
    {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Endpoint"}]}],
     "endpoint": {"url": "{Endpoint}", "properties": {}, "headers": {}}},
    {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Region"}]},
                                        {"fn": "isSet", "argv": [{"ref": "Tags"}]}],
     "endpoint": {"url": "https://api.{Region}.svc.test:8443/base",
                  "properties": {"flag": true, "region": "{Region}", "list": ["a", false],
                                 "map": {"k": "v", "on": true},
                                 "authSchemes": [{"name": "sigv4", "signingName": "svc", "signingRegion": "{Region}"}]},
                  "headers": {"x-both": ["one", "{Region}"], "x-tag": ["{Tags#[0]}"]}}},
    {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Region"}]}],
     "endpoint": {"url": "https://api.{Region}.svc.test", "properties": {}, "headers": {}}},
    {"type": "error", "conditions": [], "error": "A region is required"}
  ]
})JSON";

// The parameters of the rule set above. Each member is optional, so a case names just those that
// matter to it.
struct TestParams {
    std::optional<std::string> region = std::nullopt;
    std::optional<bool> useFIPS = std::nullopt;
    std::optional<std::string> endpoint = std::nullopt;
    std::optional<std::vector<std::string>> tags = std::nullopt;

    // The resolver and the engine read the parameters through this. The names must match the rule
    // set's letter for letter. Unset members are handed over as empty optionals and not skipped
    // here; a row below checks that they count as not given. The caller owns the result.
    std::unique_ptr<EndpointsRequestContext> context() const {
        auto context = std::make_unique<EndpointsRequestContext>();
        context->add("Region", region);
        context->add("UseFIPS", useFIPS);
        context->add("Endpoint", endpoint);
        context->add("Tags", tags);
        return context;
    }
};

// Returns the description of the expected kind of error. Another kind escapes and fails the test,
// and a body that does not throw gives "no failure", which no expected text equals.
template <typename Error> std::string failure(const std::function<void()> &body) {
    try {
        body();
    } catch (const Error &error) {
        return error.description();
    }
    return "no failure";
}

// The same idea for EndpointError, but it compares the optional message and not the whole
// description.
std::string endpointFailure(const std::function<void()> &body) {
    try {
        body();
    } catch (const EndpointError &error) {
        return error.message().value_or("(none)");
    }
    return "no failure";
}

using Map = std::map<std::string, Value>;

// Its signing name, "before", differs from the names that the endpoints offer, so a test can see
// whether a step replaced it.
SelectedAuthScheme signingScheme() {
    Attributes properties;
    properties.set(SigningPropertyKeys::signingName, std::string("before"));
    return SelectedAuthScheme{"wrenfold.auth#sigv4", nullptr, properties, nullptr};
}

// The three signing facts of a context, to compare before and after a step.
struct SigningFacts {
    // The signing name is held in two places, in the context itself and inside the selected
    // scheme. They are kept apart here because a step can leave them different.
    std::optional<std::string> name;
    std::optional<std::string> schemeSigningName;
    bool hasScheme = false;
    std::optional<SigningAlgorithm> algorithm;
    friend bool operator==(const SigningFacts &, const SigningFacts &) = default;
};

// schemeSigningName is empty both without a scheme and with a scheme that has no signing
// properties or no name in them; hasScheme tells these cases apart.
SigningFacts facts(const Context &context) {
    SigningFacts facts;
    facts.name = signingName(context);
    if (auto scheme = selectedAuthScheme(context)) {
        facts.hasScheme = true;
        facts.schemeSigningName =
            scheme->signingProperties ? scheme->signingProperties->get(SigningPropertyKeys::signingName) : std::nullopt;
    }
    facts.algorithm = context.get(AuthContextKeys::signingAlgorithm);
    return facts;
}

} // namespace endpointstest

namespace {

using namespace clientruntime;
using namespace endpointstest;

TEST(EndpointResolution, DefaultResolverTurnsRulesIntoEndpoints) {
    DefaultEndpointResolver<TestParams> resolver(partitionJSON, kRuleSet);
    struct Case {
        const char *name;
        TestParams params;
        std::string url;
        std::map<std::string, std::vector<std::string>> headers;
        Map properties;
    };
    // The rules are tried from the top and the first whose conditions hold gives the answer. With
    // region "us-2" and two tags, the FIPS and explicit-endpoint rules fall through and the third
    // applies: its URL has port 8443, "{Region}" becomes "us-2" inside headers and nested
    // properties too, and "{Tags#[0]}" gives "t0". Without tags the same region falls through to
    // the plain fourth rule.
    const Case cases[] = {
        {"explicit endpoint", {.endpoint = "https://override.test/x"}, "https://override.test/x", {}, {}},
        {"plain region, absent values not added",
         {.region = "eu-1", .useFIPS = std::nullopt},
         "https://api.eu-1.svc.test",
         {},
         {}},
        {"FIPS false is a value, not an error",
         {.region = "eu-1", .useFIPS = false},
         "https://api.eu-1.svc.test",
         {},
         {}},
        {"headers with two values and properties of every kind",
         {.region = "us-2", .tags = std::vector<std::string>{"t0", "t1"}},
         "https://api.us-2.svc.test:8443/base",
         {{"x-both", {"one", "us-2"}}, {"x-tag", {"t0"}}},
         {{"flag", Value(true)},
          {"region", Value("us-2")},
          {"list", Value(Value::Array{Value("a"), Value(false)})},
          {"map", Value(Value::Object{{"k", Value("v")}, {"on", Value(true)}})},
          {"authSchemes",
           Value(Value::Array{Value(Value::Object{
               {"name", Value("sigv4")}, {"signingName", Value("svc")}, {"signingRegion", Value("us-2")}})})}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Endpoint endpoint = resolver.resolve(c.params);
        EXPECT_EQ(endpoint, Endpoint(c.url, Headers(c.headers), c.properties));
        // Looks at the values themselves, in order. A header that was not set must give no list at
        // all, not an empty one.
        EXPECT_EQ(
            endpoint.headers().values("x-both"),
            c.headers.contains("x-both") ? std::optional(c.headers.at("x-both")) : std::nullopt);
        EXPECT_EQ(endpoint.properties(), c.properties);
        // In these rows an endpoint without properties has no headers either, and its authSchemes
        // must be absent. The middleware treats that differently from an empty list.
        if (c.properties.empty()) {
            EXPECT_TRUE(endpoint.headers().isEmpty());
            EXPECT_FALSE(endpoint.authSchemes());
        }
    }

    // The error rules' messages, exactly; a copy shares the engine.
    const DefaultEndpointResolver<TestParams> copy = resolver;
    EXPECT_EQ(copy.engine, resolver.engine);
    EXPECT_EQ(
        endpointFailure([&] { (void)copy.resolve({.region = "eu-1", .useFIPS = true}); }),
        "FIPS endpoints are not offered by this service");
    // With nothing set, UseFIPS takes its default of false, no endpoint rule has what it needs,
    // and the last rule, which has no conditions, answers.
    EXPECT_EQ(endpointFailure([&] { (void)copy.resolve({}); }), "A region is required");
    // The line above already establishes that this call throws; the block looks at the error's
    // case.
    try {
        (void)copy.resolve({});
    } catch (const EndpointError &error) {
        EXPECT_EQ(error.errorCase(), EndpointError::Case::unresolved);
    }
    // An answer whose URL does not parse fails as the endpoint does.
    EXPECT_EQ(
        failure<ClientError>([&] { (void)copy.resolve({.endpoint = "::not a url"}); }), "invalid url ::not a url");
}

TEST(EndpointResolution, MalformedTextsFailAtCreation) {
    // A rule set cut off in the middle, one that is no JSON, and a good rule set with a broken
    // partitions document. Each must fail in the constructor, so a bad text does not wait for the
    // first request to show itself.
    for (const auto &[partitions, ruleSet] : std::vector<std::pair<std::string, std::string>>{
             {std::string(partitionJSON), "{\"version\": \"1.0\", \"rules\": [{\"type\": \"endpoint\""},
             {std::string(partitionJSON), "not json"},
             {"{", kRuleSet}}) {
        // The start of the text is enough to name the row.
        SCOPED_TRACE(ruleSet.substr(0, 20));
        EXPECT_THROW((DefaultEndpointResolver<TestParams>(partitions, ruleSet)), runtimekit::CommonRunTimeError);
    }
}

TEST(EndpointResolution, RawAnswersStaticResolverAndThePartitionsText) {
    EndpointsRuleEngine engine(partitionJSON, kRuleSet);
    // The engine returns the answer of an error rule as a value with its own type. It is the
    // resolver above it that turns such an answer into an EndpointError.
    auto answer = engine.resolve(*TestParams{.region = "eu-1"}.context());
    EXPECT_EQ(answer->getType(), CRTResolvedEndpoint::Type::endpoint);
    EXPECT_EQ(answer->getURL(), "https://api.eu-1.svc.test");
    EXPECT_FALSE(answer->getError());
    // For an endpoint rule without headers the answer holds an empty map. For an error rule,
    // below, the headers are absent altogether.
    EXPECT_EQ(answer->getHeaders(), (std::map<std::string, std::vector<std::string>>{}));
    auto error = engine.resolve(*TestParams{}.context());
    EXPECT_EQ(error->getType(), CRTResolvedEndpoint::Type::error);
    EXPECT_EQ(error->getError(), "A region is required");
    EXPECT_FALSE(error->getURL());
    EXPECT_FALSE(error->getHeaders());
    EXPECT_FALSE(error->getProperties());

    const Endpoint fixed("https://fixed.test:9000/p", Headers(std::map<std::string, std::string>{{"a", "b"}}));
    // Ignores its parameters, even the ones that the rule set would refuse.
    StaticEndpointResolver<TestParams> always(fixed);
    EXPECT_EQ(always.resolve({}), fixed);
    EXPECT_EQ(always.resolve({.region = "eu-1", .useFIPS = true}), fixed);

    // The text is fixed to the byte: its length, its meaning and its exact layout are each
    // checked.
    EXPECT_EQ(partitionJSON.size(), 42u);
    // A second JSON parser reads the document independently of the code under test. The items are
    // sorted so that the order of the keys does not matter.
    const auto python = testsupport::runPython(
        "import json, sys\n"
        "document = json.loads(open(sys.argv[1]).read())\n"
        "print(sorted(document.items()))\n",
        std::string(partitionJSON));
    ASSERT_EQ(python.status, 0);
    EXPECT_EQ(python.out, "[('partitions', []), ('version', '1.1')]\n");
    EXPECT_EQ(partitionJSON, "{\n  \"version\": \"1.1\",\n  \"partitions\": []\n}");

    CredentialScope scope{"eu-1", "svc"};
    // The default protocol, default signer and both priority lists are not passed here, so the
    // checks below fix the values they take by themselves.
    ServiceEndpointMetadata metadata(std::nullopt, {"https"}, scope, {"v4", "v4a"});
    EXPECT_EQ(metadata.defaultProtocol, "https");
    EXPECT_EQ(metadata.defaultSigner, "v4");
    EXPECT_EQ(metadata.protocolPriority, (std::vector<std::string>{"http", "https"}));
    EXPECT_EQ(metadata.signerPriority, std::vector<std::string>{"v4"});
    EXPECT_EQ(metadata.credentialScope->serviceId, "svc");
    EXPECT_EQ(metadata.signatureVersions, (std::vector<std::string>{"v4", "v4a"}));
    EXPECT_EQ((WrenfoldEndpoint{fixed, true, "svc"}), (WrenfoldEndpoint{fixed, true, "svc"}));
    // The two differ in the flag alone, so equality must take it into account.
    EXPECT_NE((WrenfoldEndpoint{fixed, true, "svc"}), (WrenfoldEndpoint{fixed, false, "svc"}));
}

TEST(EndpointsAuthScheme, ParsesSchemeMaps) {
    using Scheme = EndpointsAuthScheme;
    struct Case {
        const char *name;
        Map map;
        std::optional<Scheme> scheme;
        const char *error;
    };
    // A parameter of the wrong type counts as absent: the text "true" is no boolean and 5 is no
    // signing name, so that row equals a scheme without parameters. A region set with one element
    // that is no text is dropped whole, not trimmed to the good ones. The name is stricter:
    // missing or not a text, it is an error, and its letter case must match.
    const Case cases[] = {
        {"sigv4 alone", {{"name", Value("sigv4")}}, Scheme::sigV4({}), ""},
        {"sigv4 with every parameter",
         {{"name", Value("sigv4")},
          {"signingName", Value("svc")},
          {"signingRegion", Value("eu-1")},
          {"disableDoubleEncoding", Value(true)},
          {"other", Value("ignored")}},
         Scheme::sigV4({"svc", "eu-1", true}),
         ""},
        {"a text where a boolean belongs",
         {{"name", Value("sigv4")}, {"disableDoubleEncoding", Value("true")}, {"signingName", Value(5)}},
         Scheme::sigV4({}),
         ""},
        {"sigv4a",
         {{"name", Value("sigv4a")},
          {"signingName", Value("svc")},
          {"signingRegionSet", Value(Value::Array{Value("*"), Value("eu-1")})},
          {"disableDoubleEncoding", Value(false)}},
         Scheme::sigV4A({"svc", std::vector<std::string>{"*", "eu-1"}, false}),
         ""},
        {"sigv4a with a region set that is not all texts",
         {{"name", Value("sigv4a")}, {"signingRegionSet", Value(Value::Array{Value("eu-1"), Value(true)})}},
         Scheme::sigV4A({}),
         ""},
        {"none ignores the rest", {{"name", Value("none")}, {"signingName", Value("svc")}}, Scheme::none(), ""},
        {"empty", {}, std::nullopt, "Invalid auth scheme"},
        {"no name", {{"signingName", Value("svc")}}, std::nullopt, "Invalid auth scheme"},
        {"a number as name", {{"name", Value(4)}}, std::nullopt, "Invalid auth scheme"},
        {"letter case counts", {{"name", Value("SigV4")}}, std::nullopt, "Unknown auth scheme SigV4"},
        {"another name", {{"name", Value("bearer")}}, std::nullopt, "Unknown auth scheme bearer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scheme) {
            EXPECT_EQ(Scheme::from(c.map), *c.scheme);
        } else {
            // The whole message is compared, which tells a map without a usable name from one
            // whose name is unknown.
            EXPECT_EQ(endpointFailure([&] { (void)Scheme::from(c.map); }), c.error);
        }
    }
    EXPECT_EQ(Scheme::sigV4({}).name(), "sigv4");
    EXPECT_EQ(Scheme::sigV4A({}).name(), "sigv4a");
    EXPECT_EQ(Scheme::none().name(), "none");
    // Two schemes are equal when both the kind and the parameters agree, so each of the two is
    // varied alone.
    EXPECT_NE(Scheme::sigV4({"a", std::nullopt, std::nullopt}), Scheme::sigV4({"b", std::nullopt, std::nullopt}));
    EXPECT_NE(Scheme::sigV4({}), Scheme::sigV4A({}));
}

TEST(EndpointsAuthScheme, TheFirstOfferedSupportedSchemeIsChosen) {
    using Scheme = EndpointsAuthScheme;
    const Scheme v4 = Scheme::sigV4({"a", std::nullopt, std::nullopt});
    const Scheme v4a = Scheme::sigV4A({"b", std::nullopt, std::nullopt});
    struct Case {
        const char *name;
        std::set<std::string> supported;
        std::vector<Scheme> offered;
        std::optional<Scheme> chosen;
        const char *error;
    };
    // The supported names are a set, so their order means nothing and the offered list decides: of
    // {v4a, v4} with both supported, v4a is chosen. The messages follow the same containers, with
    // the supported names sorted and the offered ones in the order given, repeats included.
    const Case cases[] = {
        {"offered order decides", {"sigv4", "sigv4a"}, {v4a, v4}, v4a, ""},
        {"the other order", {"sigv4a", "sigv4"}, {v4, v4a}, v4, ""},
        {"an unsupported one is passed over", {"sigv4a"}, {v4, v4a}, v4a, ""},
        {"none is a scheme like the others", {"none"}, {v4, Scheme::none()}, Scheme::none(), ""},
        {"nothing supported",
         {"sigv4"},
         {Scheme::none()},
         std::nullopt,
         "Failed to resolve auth scheme. Supported schemes: [\"sigv4\"],available schemes: [\"none\"]"},
        {"an empty set",
         {},
         {v4},
         std::nullopt,
         "Failed to resolve auth scheme. Supported schemes: [],available schemes: [\"sigv4\"]"},
        {"an empty list",
         {"sigv4"},
         {},
         std::nullopt,
         "Failed to resolve auth scheme. Supported schemes: [\"sigv4\"],available schemes: []"},
        {"two of each",
         {"none", "sigv4a"},
         {v4, v4},
         std::nullopt,
         "Failed to resolve auth scheme. Supported schemes: [\"none\", \"sigv4a\"],available schemes: [\"sigv4\", "
         "\"sigv4\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DefaultEndpointsAuthSchemeResolver resolver(c.supported);
        if (c.chosen) {
            EXPECT_EQ(resolver.resolve(c.offered), *c.chosen);
        } else {
            EXPECT_EQ(endpointFailure([&] { (void)resolver.resolve(c.offered); }), c.error);
        }
    }
}

TEST(EndpointResolverMiddleware, RewritesTheRequestForTheEndpoint) {
    // The first five fields are the input, from the endpoint's URL and from the context; the want
    // fields are what the request must look like afterwards.
    struct Case {
        const char *name;
        std::string url;
        std::optional<std::string> host;
        std::optional<std::string> hostPrefix;
        std::string path;
        std::string wantHost;
        std::optional<std::uint16_t> wantPort;
        std::string wantPath;
        URIScheme wantScheme;
    };
    // A host in the context wins over the endpoint's, and the prefix is then not applied.
    // Otherwise the prefix goes straight before the endpoint's host: "pre." and "e.test" give
    // "pre.e.test". Paths are joined with one slash, so "/base/" with "op" and "/base" with "/op"
    // both give "/base/op". A slash at the end is dropped, as in "/op/", and two empty paths still
    // give "/".
    const Case cases[] = {
        {"context host beats endpoint and prefix",
         "https://e.test/base",
         "ctx.test",
         "pre.",
         "/op",
         "ctx.test",
         std::nullopt,
         "/base/op",
         URIScheme::https},
        {"prefix before the endpoint host",
         "http://e.test:8080",
         std::nullopt,
         "pre.",
         "/op/",
         "pre.e.test",
         8080,
         "/op",
         URIScheme::http},
        {"endpoint host alone",
         "https://e.test/base/",
         std::nullopt,
         std::nullopt,
         "op",
         "e.test",
         std::nullopt,
         "/base/op",
         URIScheme::https},
        {"root and empty path",
         "https://e.test/",
         std::nullopt,
         std::nullopt,
         "",
         "e.test",
         std::nullopt,
         "/",
         URIScheme::https},
        {"two empty paths",
         "https://e.test",
         std::nullopt,
         std::nullopt,
         "",
         "e.test",
         std::nullopt,
         "/",
         URIScheme::https},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextBuilder builder;
        // The context says POST while the request below is built with GET, so the check on the
        // sent method shows that the context decides.
        withMethod(withPath(builder, c.path), HTTPMethodType::post);
        if (c.host) {
            withHost(builder, *c.host);
        }
        if (c.hostPrefix) {
            withHostPrefix(builder, *c.hostPrefix);
        }
        auto context = builder.build();
        Headers own;
        // The request brings its own value for a header that the endpoint sets too, to show that
        // the step adds to it and does not replace it.
        own.add("x-both", "mine");
        own.add("Host", "stale.test");
        // Method, host, port and path all differ from the wanted values, so a leftover would show.
        // Port 9443, for one, must go when the endpoint names none. The query item and the body
        // are the parts that have to survive.
        auto request = std::make_shared<HTTPRequest>(
            HTTPMethodType::get,
            URIBuilder()
                .withScheme(URIScheme::https)
                .withHost("old.test")
                .withPort(9443)
                .withPath("/old")
                .withQueryItems({{"q", "1"}})
                .build(),
            own,
            ByteStream::data(Data{'b'}));
        Headers endpointHeaders;
        // Spelled with other letter case on purpose: header names match regardless of case, so the
        // value must join the request's own "x-both".
        endpointHeaders.add("X-Both", "endpoint");
        // The first function makes parameters from the context and the second makes the endpoint
        // from them. Both are fixed here, so a row's result depends on its URL, host, prefix and
        // path.
        EndpointResolverMiddleware<int, TestParams> step(
            [](const Context &) { return TestParams{}; },
            [&](const TestParams &) { return Endpoint(c.url, endpointHeaders); },
            std::make_shared<DefaultEndpointsAuthSchemeResolver>(std::set<std::string>{"sigv4"}));
        EXPECT_EQ(step.id, "EndpointResolverMiddleware");
        auto sent = platform::async::syncWait(step.apply(request, std::nullopt, context));
        EXPECT_EQ(sent->method(), HTTPMethodType::post);
        EXPECT_EQ(sent->host(), c.wantHost);
        EXPECT_EQ(sent->destination().port(), c.wantPort);
        EXPECT_EQ(sent->destination().scheme(), c.wantScheme);
        EXPECT_EQ(sent->path(), c.wantPath);
        EXPECT_EQ(sent->queryItems(), (std::vector<URIQueryItem>{{"q", "1"}}));
        EXPECT_EQ(sent->headers().values("x-both"), (std::vector<std::string>{"mine", "endpoint"}));
        EXPECT_EQ(sent->headers().count(), 3u) << sent->headers().debugDescription();
        EXPECT_EQ(sent->headers().values("Host"), (std::vector<std::string>{"stale.test", c.wantHost}));
        ASSERT_NE(sent->body().data(), nullptr);
        EXPECT_EQ(*sent->body().data(), (Data{'b'}));
        // The endpoint has no authSchemes and no scheme was selected, so the step must not put any
        // signing entry into the context.
        EXPECT_EQ(facts(*context), SigningFacts{});
    }
}

TEST(EndpointResolverMiddleware, RecordsTheChosenSchemesSigningFactsOrNothing) {
    const Value v4Named(Value::Object{{"name", Value("sigv4")}, {"signingName", Value("svc")}});
    const Value v4aNamed(Value::Object{{"name", Value("sigv4a")}, {"signingName", Value("svc-a")}});
    const Value v4Bare(Value::Object{{"name", Value("sigv4")}});
    const Value none(Value::Object{{"name", Value("none")}});
    // What the context holds before each step. The expected facts in the rows are best read as
    // changes from this.
    const SigningFacts earlier{"earlier", "before", true, SigningAlgorithm::sigv4a};
    struct Case {
        const char *name;
        std::optional<Value> schemes;
        // Whether the step is given a selected scheme. The context holds one in any case, which is
        // how the third row can show it being removed.
        bool withSelected;
        SigningFacts want;
    };
    // A signing name goes into both places, the context and the selected scheme, along with the
    // algorithm. An offer without a name changes the algorithm and leaves both names. The choice
    // falls on the first supported offer, so {none, v4Named} picks "none", which clears the
    // algorithm although a signing scheme follows it.
    const Case cases[] = {
        {"sigv4 with a signing name",
         Value(Value::Array{v4Named}),
         true,
         {"svc", "svc", true, SigningAlgorithm::sigv4}},
        {"sigv4a with a signing name",
         Value(Value::Array{v4aNamed, none}),
         true,
         {"svc-a", "svc-a", true, SigningAlgorithm::sigv4a}},
        {"a signing name without a selected scheme clears it",
         Value(Value::Array{v4Named}),
         false,
         {"svc", std::nullopt, false, SigningAlgorithm::sigv4}},
        {"sigv4 without a signing name sets the algorithm alone",
         Value(Value::Array{v4Bare}),
         true,
         {"earlier", "before", true, SigningAlgorithm::sigv4}},
        {"none clears the algorithm alone",
         Value(Value::Array{none, v4Named}),
         true,
         {"earlier", "before", true, std::nullopt}},
        {"no authSchemes property changes nothing", std::nullopt, true, earlier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextBuilder builder;
        withSigningName(withPath(builder, "/"), "earlier");
        auto context = builder.build();
        setSelectedAuthScheme(*context, signingScheme());
        setSigningAlgorithm(*context, SigningAlgorithm::sigv4a);
        Endpoint::Properties properties;
        // A row without schemes leaves the property out entirely. An empty list is not the same:
        // the next test expects it to fail.
        if (c.schemes) {
            properties["authSchemes"] = *c.schemes;
        }
        // All three names are supported, so the first scheme in a row's list is the one chosen.
        EndpointResolverMiddleware<int, TestParams> step(
            [](const Context &) { return TestParams{}; },
            [&](const TestParams &) { return Endpoint("https://e.test", Headers(), properties); },
            std::make_shared<DefaultEndpointsAuthSchemeResolver>(std::set<std::string>{"sigv4", "sigv4a", "none"}));
        auto request = std::make_shared<HTTPRequest>(
            HTTPMethodType::get, URIBuilder().withHost("x.test").build(), Headers(), ByteStream());
        (void)platform::async::syncWait(
            step.apply(request, c.withSelected ? std::optional(signingScheme()) : std::nullopt, context));
        EXPECT_EQ(facts(*context), c.want);
    }
}

TEST(EndpointResolverMiddleware, AFailedStepLeavesTheContextAsItWas) {
    const Value v4(Value::Object{{"name", Value("sigv4")}, {"signingName", Value("svc")}});
    struct Case {
        const char *name;
        // Both functions differ from row to row, so that a failure can be placed at either of them
        // or in the handling of the schemes that the endpoint offers.
        std::function<TestParams(const Context &)> params;
        std::function<Endpoint(const TestParams &)> resolve;
        const char *error;
    };
    // Makes a resolver whose endpoint offers the given schemes. The value is captured by copy
    // because the returned function outlives this call's parameter.
    auto offering = [](Value schemes) {
        return [schemes](const TestParams &) {
            return Endpoint("https://e.test", Headers(), Endpoint::Properties{{"authSchemes", schemes}});
        };
    };
    DefaultEndpointResolver<TestParams> rules(partitionJSON, kRuleSet);
    // The rows fail at successive stages: making the parameters, resolving, parsing the schemes,
    // choosing one. The list is parsed in full before the choice, so a bad second entry fails the
    // step even though the first one is supported.
    const Case cases[] = {
        {"parameters fail",
         [](const Context &) -> TestParams { throw ClientError::invalidValue("no params"); },
         offering(Value(Value::Array{v4})),
         "no params"},
        {"resolution fails",
         [](const Context &) { return TestParams{}; },
         [&](const TestParams &p) { return rules.resolve(p); },
         "A region is required"},
        {"an empty list",
         [](const Context &) { return TestParams{}; },
         offering(Value::emptyArray()),
         "Failed to resolve auth scheme. Supported schemes: [\"sigv4\"],available schemes: []"},
        {"an invalid scheme after a good one",
         [](const Context &) { return TestParams{}; },
         offering(Value(Value::Array{v4, Value(Value::Object{{"name", Value(1)}})})),
         "Invalid auth scheme"},
        {"an unknown scheme",
         [](const Context &) { return TestParams{}; },
         offering(Value(Value::Array{Value(Value::Object{{"name", Value("sigv5")}})})),
         "Unknown auth scheme sigv5"},
        {"nothing supported",
         [](const Context &) { return TestParams{}; },
         offering(Value(Value::Array{Value(Value::Object{{"name", Value("none")}})})),
         "Failed to resolve auth scheme. Supported schemes: [\"sigv4\"],available schemes: [\"none\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContextBuilder builder;
        withHost(withSigningName(withPath(builder, "/"), "earlier"), "h.test");
        auto context = builder.build();
        setSelectedAuthScheme(*context, signingScheme());
        // Taken after the setup and before the step. No algorithm has been set at this point, so
        // one left behind by a failed step would show up in the comparison.
        const SigningFacts before = facts(*context);
        EndpointResolverMiddleware<int, TestParams> step(
            c.params, c.resolve, std::make_shared<DefaultEndpointsAuthSchemeResolver>(std::set<std::string>{"sigv4"}));
        auto request = std::make_shared<HTTPRequest>(
            HTTPMethodType::get, URIBuilder().withHost("x.test").build(), Headers(), ByteStream());
        // The rows fail with one of two error types, so both are caught and their messages
        // compared. Another type escapes and fails the test.
        try {
            (void)platform::async::syncWait(step.apply(request, signingScheme(), context));
            ADD_FAILURE() << "the step went through";
        } catch (const EndpointError &error) {
            EXPECT_EQ(error.message(), c.error);
        } catch (const ClientError &error) {
            EXPECT_EQ(error.message(), c.error);
        }
        // This asks for all or nothing: the step may write to the context only after the last
        // thing that can fail. A name written before the choice of a scheme would remain here as
        // "svc".
        EXPECT_EQ(facts(*context), before);
        EXPECT_EQ(host(*context), "h.test");
    }
}

// The second member stands for the rest of an operation's input, which the step must leave as it
// is.
struct TokenInput {
    std::optional<std::string> token;
    int other = 0;
};

// Gives predictable tokens, the first being "token-1", and counts the requests, so a test can see
// that the generator was not asked.
struct CountingGenerator final : IdempotencyTokenGenerator {
    std::string generateToken() override { return "token-" + std::to_string(++calls); }
    int calls = 0;
};

TEST(IdempotencyTokenMiddleware, FillsAnAbsentTokenAndKeepsAGivenOne) {
    using Step = IdempotencyTokenMiddleware<TokenInput, int>;
    // The accessor tells the step where the token lives in this input type. Its return type is
    // written out because a lambda would otherwise return a copy, and the token would be filled in
    // there and not in the input.
    Step step([](TokenInput &input) -> std::optional<std::string> & { return input.token; });
    EXPECT_EQ(step.id, "IdempotencyTokenMiddleware");
    struct Case {
        const char *name;
        std::optional<std::string> given;
        std::string want;
        int calls;
    };
    // What counts is whether a token is present, not whether it has any text: an empty string was
    // given by the caller, so it stays and the generator is not called.
    const Case cases[] = {
        {"absent is filled", std::nullopt, "token-1", 1},
        {"empty is kept", "", "", 0},
        {"given is kept", "mine", "mine", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator for each row, so the counts start at zero and the expected tokens do not
        // depend on the order of the rows.
        auto generator = std::make_shared<CountingGenerator>();
        ContextBuilder builder;
        auto context = std::make_shared<DefaultInterceptorContext<TokenInput, int, HTTPRequest, HTTPResponse>>(
            TokenInput{c.given, 7}, withIdempotencyTokenGenerator(builder, generator).build());
        platform::async::syncWait(step.modifyBeforeSerialization(context));
        EXPECT_EQ(context->getInput().token, c.want);
        EXPECT_EQ(context->getInput().other, 7);
        EXPECT_EQ(generator->calls, c.calls);
    }

    // The default generator: a new 36-character token for each call.
    ContextBuilder builder;
    auto attributes =
        withIdempotencyTokenGenerator(builder, std::make_shared<DefaultIdempotencyTokenGenerator>()).build();
    // Equal tokens would collapse in the set, so a final size of 3 means that all three differ.
    std::set<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        // Each round starts from an input without a token but shares the attributes, and with them
        // the generator, so the difference has to come from the generator.
        auto context = std::make_shared<DefaultInterceptorContext<TokenInput, int, HTTPRequest, HTTPResponse>>(
            TokenInput{}, attributes);
        platform::async::syncWait(step.modifyBeforeSerialization(context));
        // Stops the test if the token is absent, because the next lines dereference it.
        ASSERT_TRUE(context->getInput().token);
        EXPECT_EQ(context->getInput().token->size(), 36u);
        tokens.insert(*context->getInput().token);
    }
    EXPECT_EQ(tokens.size(), 3u);

    // A token needed without a generator is a clear error.
    auto bare = std::make_shared<DefaultInterceptorContext<TokenInput, int, HTTPRequest, HTTPResponse>>(
        TokenInput{}, ContextBuilder().build());
    EXPECT_THROW(platform::async::syncWait(step.modifyBeforeSerialization(bare)), ClientError);
}

} // namespace
