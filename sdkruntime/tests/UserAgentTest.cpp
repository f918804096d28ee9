// The user agent: the example header token by token, the sanitising of every token by user-perceived characters,
// the business metrics (recorded, merged, sorted and cut at whole codes), and the header the middleware adds.
#include "sdkruntime/BusinessMetrics.h"
#include "sdkruntime/PlatformOperatingSystem.h"
#include "sdkruntime/TazuUserAgentMetadata.h"
#include "sdkruntime/UserAgentMiddleware.h"
#include "sdkruntime/UserAgentValuesFromConfig.h"

#include "sdkruntime/AccountIDEndpointMode.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/PlatformOperationSystemVersion.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace sdkruntime::useragenttest {
namespace {

using clientruntime::TazuChecksumCalculationMode;

// Splits at any run of blanks, so a doubled blank goes unnoticed here. Tests that care about one
// search the raw text as well.
std::vector<std::string> tokens(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        out.push_back(token);
    }
    return out;
}

// The defaults give the metrics "m/E,Z,b", the baseline of many expectations below. The retry mode
// comes first here because the tests vary it most, while the constructor takes it third, after the
// application id and the endpoint.
UserAgentValuesFromConfig values(
    TazuRetryMode mode = TazuRetryMode::standard,
    std::optional<std::string> appID = std::nullopt,
    std::optional<std::string> endpoint = std::nullopt,
    TazuChecksumCalculationMode request = TazuChecksumCalculationMode::whenSupported,
    TazuChecksumCalculationMode response = TazuChecksumCalculationMode::whenSupported) {
    return UserAgentValuesFromConfig(std::move(appID), std::move(endpoint), mode, request, response);
}

// Building a header stores its metrics in the context, so tests take a new one wherever earlier
// features must not leak in.
std::shared_ptr<clientruntime::Context> freshContext() {
    return clientruntime::ContextBuilder().build();
}

TEST(UserAgent, TheExampleHeaderTokenByToken) {
    auto context = freshContext();
    // The operating system is read from the machine at this point, which is why it is replaced
    // before the text is compared.
    TazuUserAgentMetadata metadata =
        TazuUserAgentMetadata::fromConfigAndContext("Ostrel Identity Provider", "1.3.7", values(), *context, {});
    // The example's system, in place of this one.
    metadata.osMetadata = OSMetadata{PlatformOperatingSystem::macOS, "14.5.0", {}};
    // Fixes the order of the tokens as well as their text. The service name is put in lower case
    // with underscores for its blanks, and E, Z and b stand for the standard retry mode and the
    // two checksum settings at "when supported".
    EXPECT_EQ(
        tokens(metadata.userAgent()),
        (std::vector<std::string>{
            "tazu-sdk-cpp/1.3.7",
            "ua/2.1",
            "api/ostrel_identity_provider#1.3.7",
            "os/macos#14.5.0",
            "lang/cpp#c++20",
            "m/E,Z,b"}));
    EXPECT_EQ(metadata.userAgent().find("  "), std::string::npos);

    // This system: linux with the kernel's release as Python reads it.
    const TazuUserAgentMetadata here =
        TazuUserAgentMetadata::fromConfigAndContext("Sync", "2.0", values(), *context, {});
    // Keeps up to three leading numbers of the release and writes 0 for a missing one:
    // "6.8.0-45-generic" gives 6.8.0, and "6.8" gives 6.8.0 too.
    const ::testsupport::PythonResult release =
        ::testsupport::runPython("import platform, re\n"
                                 "m = re.match(r'(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?', platform.release())\n"
                                 "print('.'.join(g or '0' for g in m.groups()))\n");
    ASSERT_EQ(release.status, 0);
    // The last character of the output is the line end that print() adds.
    EXPECT_EQ(here.osMetadata.description(), "os/linux#" + release.out.substr(0, release.out.size() - 1));
}

// The environment token stands before the metrics and the application id after them. With neither
// present, the metrics are the last token.
TEST(UserAgent, OptionalTokensAppearOnlyWithAValue) {
    auto context = freshContext();
    struct Case {
        const char *name;
        std::optional<std::string> appID;
        const char *environment; // nullptr: unset
        std::vector<std::string> extra;
    };
    // An empty value has to act like a missing one, since a bare "app/" or "exec-env/" would say
    // nothing. The third row also shows each blank and bracket replaced by its own hyphen: "my
    // app(1)" becomes "my-app-1-".
    const std::vector<Case> cases = {
        {"neither", std::nullopt, nullptr, {"m/D,Z,b"}},
        {"empty ones", "", "", {"m/D,Z,b"}},
        {"both, sanitised, in field order",
         "my app(1)",
         "Lambda (x)",
         {"exec-env/Lambda--x-", "m/D,Z,b", "app/my-app-1-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set but empty and not set at all are different states of the environment, so both are
        // tried.
        if (c.environment) {
            ::setenv("TAZU_EXECUTION_ENV", c.environment, 1);
        } else {
            ::unsetenv("TAZU_EXECUTION_ENV");
        }
        const std::vector<std::string> got = tokens(
            TazuUserAgentMetadata::fromConfigAndContext("S", "1", values(TazuRetryMode::legacy, c.appID), *context, {})
                .userAgent());
        // Five tokens are there in every case: the SDK, the user-agent version, the API, the
        // system and the language. The check also keeps begin() + 5 inside the vector.
        ASSERT_GE(got.size(), 5U);
        EXPECT_EQ(std::vector<std::string>(got.begin() + 5, got.end()), c.extra);
    }
    ::unsetenv("TAZU_EXECUTION_ENV");
    // An empty version drops the "#" along with it.
    EXPECT_EQ((OSMetadata{PlatformOperatingSystem::macOS, "", {}}.description()), "os/macos");
    EXPECT_EQ((OSMetadata{PlatformOperatingSystem::unknown, std::nullopt, {}}.description()), "os/other");
}

// A replacement covers one character as a reader sees it, not one byte or code point. The length
// of the result therefore depends on how the text divides into such characters.
TEST(UserAgent, SanitisesByUserPerceivedCharacters) {
    struct Case {
        const char *name;
        std::string in;
        // The form for names, where "#" is replaced because it parts a name from its value.
        std::string plain; // T
        // The form for values and versions, where a "#" may stay.
        std::string hash;  // T#
    };
    // In the decomposed accent the plain "e" belongs to the same character as the mark after it,
    // so both go and one hyphen remains. The family is five code points joined into one character.
    // Bytes that are not UTF-8 count singly, so two of them give two hyphens. That literal is
    // split before the "b" because the compiler would otherwise read it as a further hexadecimal
    // digit of \xfe.
    const std::vector<Case> cases = {
        {"legal kept", "Az09!$%'*+-.^_`|~", "Az09!$%'*+-.^_`|~", "Az09!$%'*+-.^_`|~"},
        {"blanks", "a b\tc", "a-b-c", "a-b-c"},
        {"brackets and others", "(x)/y:z&w\"q", "-x--y-z-w-q", "-x--y-z-w-q"},
        {"hash", "1.0#beta", "1.0-beta", "1.0#beta"},
        {"a composed accent", "caf\u00e9", "caf-", "caf-"},
        {"a decomposed accent counts once", "cafe\u0301", "caf-", "caf-"},
        {"a family of several code points", "a\U0001F468\u200D\U0001F469\u200D\U0001F467b", "a-b", "a-b"},
        {"CR LF is one character", "a\r\nb", "a-b", "a-b"},
        {"bytes that are not UTF-8", std::string("a\xff\xfe") + "b", "a--b", "a--b"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizeUserAgentToken(c.in), c.plain);
        EXPECT_EQ(sanitizeUserAgentTokenKeepingHash(c.in), c.hash);
    }
    EXPECT_EQ((AdditionalMetadata{"a#b c", "v#1 2"}.description()), "md/a-b-c#v#1-2") << "no # in a name";
    EXPECT_EQ((AdditionalMetadata{"k", ""}.description()), "md/k#") << "an empty value is written";
    EXPECT_EQ((AdditionalMetadata{"k", std::nullopt}.description()), "md/k");
    // The blanks turn into underscores, which are legal and so survive the sanitising; the
    // brackets become hyphens. The "#" inside the version stays.
    EXPECT_EQ((APIMetadata{"Ostrel Identity (Beta)", "1#2"}.description()), "api/ostrel_identity_-beta-#1#2");
    // An empty framework version is dropped with its "#", unlike the empty value of additional
    // metadata above, which still writes one.
    EXPECT_EQ((FrameworkMetadata{"lib one", "", {{"x", "y"}}}.description()), "lib/lib-one md/x#y")
        << "no version for an empty one";
}

// Builds the expected set from the standard's token characters and compares it both with the
// published list and with what the sanitiser really does.
TEST(UserAgent, TheLegalSetIsTheHTTPTokenSetWithoutHashAndAmpersand) {
    // RFC 9110, 5.6.2: tchar.
    std::set<char> tchar = {'!', '#', '$', '%', '&', '\'', '*', '+', '-', '.', '^', '_', '`', '|', '~'};
    for (char c = '0'; c <= '9'; ++c) {
        tchar.insert(c);
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        tchar.insert(c);
        // Gives the capital by its distance from 'a': for 'b' this is 'a' + 1 moved to 'A' + 1,
        // 'B'.
        tchar.insert(static_cast<char>(c - 'a' + 'A'));
    }
    tchar.erase('#');
    tchar.erase('&');
    const std::string_view legal = userAgentLegalCharacters();
    EXPECT_EQ(std::set<char>(legal.begin(), legal.end()), tchar);
    // A set hides repeated characters, so the lengths are compared too.
    EXPECT_EQ(legal.size(), tchar.size());
    // A character is legal exactly when it comes back unchanged. The hyphen passes this test as
    // well, being legal and also its own replacement. NUL is not tried.
    for (int c = 1; c < 128; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(sanitizeUserAgentToken(one) == one, tchar.count(static_cast<char>(c)) == 1) << c;
    }
}

TEST(UserAgent, BusinessMetricsAreSortedAndCutAtWholeCodes) {
    // Only the codes are written, not the feature names. They sort by byte value, so capitals come
    // before small letters.
    EXPECT_EQ(
        (BusinessMetrics{{{"a", "E"}, {"b", "Z"}, {"c", "b"}, {"d", "N"}, {"e", "D"}}}.description()), "m/D,E,N,Z,b");

    // 300 codes of four characters: 205 of them make exactly 1,024 bytes; a 206th would make 1,029.
    std::map<std::string, std::string> many;
    // The features sort differently from their codes, "feature10" coming before "feature2", so a
    // list in code order shows that the codes themselves were sorted.
    for (int i = 0; i < 300; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "c%03d", i);
        many["feature" + std::to_string(i)] = code;
    }
    const std::optional<std::string> cut = BusinessMetrics{many}.description();
    ASSERT_TRUE(cut);
    // Drops the leading "m/", which does not count towards the limit.
    const std::string list = cut->substr(2);
    EXPECT_LE(list.size(), 1024U);
    // 205 codes of 4 bytes and the 204 commas between them: 820 + 204 = 1024.
    EXPECT_EQ(list.size(), 205U * 5 - 1);
    EXPECT_EQ(list.substr(list.size() - 4), "c204") << "only whole codes, in order";

    // Exactly 1,024 bytes fit.
    std::map<std::string, std::string> exact = {{"x", std::string(1019, 'a')}, {"y", "bbbb"}};
    // 1019 + 1 + 4 = 1024 bytes with the comma, and two more for "m/".
    EXPECT_EQ(BusinessMetrics{exact}.description()->size(), 2U + 1024U);
    // Sorts last, and would need a comma and one byte more, 1026 in all.
    exact["z"] = "c";
    EXPECT_EQ(BusinessMetrics{exact}.description()->size(), 2U + 1024U) << "a code past the limit is left out";

    // One code longer than the limit: no code fits and the token is left out (this once never ended).
    const std::map<std::string, std::string> huge = {{"x", std::string(1025, 'a')}, {"y", std::string(2000, 'b')}};
    // The first code in order is already too long. The answer is then no token at all, not an
    // empty "m/".
    EXPECT_EQ(BusinessMetrics{huge}.description(), std::nullopt);
    TazuUserAgentMetadata metadata;
    metadata.businessMetrics = BusinessMetrics{huge};
    EXPECT_EQ(metadata.userAgent().find("m/"), std::string::npos);
    // Leaving the token out must not leave its separating blank behind.
    EXPECT_EQ(metadata.userAgent().find("  "), std::string::npos);
}

// Each row changes one source of features (configuration, context or request headers) and reads
// the metrics token that results.
TEST(UserAgent, RecordsTheFeaturesOfTheCall) {
    using clientruntime::ChecksumAlgorithm;
    struct Case {
        const char *name;
        UserAgentValuesFromConfig config;
        // Puts into the context what earlier steps of a call would have stored there, before the
        // metadata is built from it.
        std::function<void(clientruntime::Context &)> prepare;
        std::map<std::string, std::string> headers;
        std::string want;
    };
    // The helpers here return a function that stores one value, so that a row can name its setting
    // in a word.
    const auto scheme = [](const char *id) {
        return [id](clientruntime::Context &context) {
            clientruntime::setSelectedAuthScheme(context, clientruntime::SelectedAuthScheme{id, nullptr, {}, nullptr});
        };
    };
    const auto algorithm = [](ChecksumAlgorithm::Case which) {
        return
            [which](clientruntime::Context &context) { clientruntime::setChecksum(context, ChecksumAlgorithm(which)); };
    };
    const auto mode = [](AccountIDEndpointMode value) {
        return [value](clientruntime::Context &context) { setAccountIDEndpointMode(context, value); };
    };
    const auto nothing = [](clientruntime::Context &) {};
    const TazuChecksumCalculationMode required = TazuChecksumCalculationMode::whenRequired;
    // Most rows add one letter to the baseline "E,Z,b", at the place where sorting puts it. With
    // both checksum settings at "when required", a and c take the places of Z and b. The rows that
    // record nothing matter as much: sigv4, md5, an empty endpoint and another protocol's value
    // must leave the baseline as it is.
    const std::vector<Case> cases = {
        {"legacy", values(TazuRetryMode::legacy), nothing, {}, "m/D,Z,b"},
        {"adaptive, both when required",
         values(TazuRetryMode::adaptive, {}, {}, required, required),
         nothing,
         {},
         "m/F,a,c"},
        {"an endpoint override", values(TazuRetryMode::standard, {}, "https://localhost"), nothing, {}, "m/E,N,Z,b"},
        {"an empty endpoint", values(TazuRetryMode::standard, {}, ""), nothing, {}, "m/E,Z,b"},
        {"account id preferred", values(), mode(AccountIDEndpointMode::preferred), {}, "m/E,P,Z,b"},
        {"account id disabled", values(), mode(AccountIDEndpointMode::disabled), {}, "m/E,Q,Z,b"},
        {"account id required", values(), mode(AccountIDEndpointMode::required), {}, "m/E,R,Z,b"},
        {"sigv4a", values(), scheme("tazu.auth#sigv4a"), {}, "m/E,S,Z,b"},
        {"sigv4 records nothing", values(), scheme("tazu.auth#sigv4"), {}, "m/E,Z,b"},
        {"crc32", values(), algorithm(ChecksumAlgorithm::Case::crc32), {}, "m/E,U,Z,b"},
        {"crc32c", values(), algorithm(ChecksumAlgorithm::Case::crc32c), {}, "m/E,V,Z,b"},
        {"crc64nvme", values(), algorithm(ChecksumAlgorithm::Case::crc64nvme), {}, "m/E,W,Z,b"},
        {"sha1", values(), algorithm(ChecksumAlgorithm::Case::sha1), {}, "m/E,X,Z,b"},
        {"sha256", values(), algorithm(ChecksumAlgorithm::Case::sha256), {}, "m/E,Y,Z,b"},
        {"md5 records nothing", values(), algorithm(ChecksumAlgorithm::Case::md5), {}, "m/E,Z,b"},
        {"rpc v2 cbor", values(), nothing, {{"Wrenfold-Protocol", "rpc-v2-cbor"}}, "m/E,M,Z,b"},
        {"another protocol", values(), nothing, {{"wrenfold-protocol", "rpc-v2-json"}}, "m/E,Z,b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto context = freshContext();
        c.prepare(*context);
        const std::vector<std::string> got = tokens(
            TazuUserAgentMetadata::fromConfigAndContext("S", "1", c.config, *context, clientruntime::Headers(c.headers))
                .userAgent());
        ASSERT_GE(got.size(), 6U);
        // The metrics are the sixth token only while TAZU_EXECUTION_ENV is unset, because the
        // environment token would come before them. The tests that set the variable clear it at
        // their end.
        EXPECT_EQ(got[5], c.want);
    }
}

// Features are stored by name, so recording one again replaces its code. Three attempts therefore
// leave the same four entries as one.
TEST(UserAgent, EarlierFeaturesStayAndRepeatedAttemptsAddNone) {
    auto context = freshContext();
    setBusinessMetrics(*context, {{"SOMETHING_EARLIER", "A"}});
    // Storing adds to what is there: the feature of the line before is still present at the end.
    // The made-up code "x" gives way to the real "E" once the attempt is recorded.
    setBusinessMetrics(*context, {{"RETRY_MODE_STANDARD", "x"}});
    for (int attempt = 0; attempt < 3; ++attempt) {
        recordBusinessMetrics(values(), *context, {});
    }
    EXPECT_EQ(
        businessMetrics(*context),
        (std::map<std::string, std::string>{
            {"SOMETHING_EARLIER", "A"},
            {"RETRY_MODE_STANDARD", "E"},
            {"FLEXIBLE_CHECKSUMS_REQ_WHEN_SUPPORTED", "Z"},
            {"FLEXIBLE_CHECKSUMS_RES_WHEN_SUPPORTED", "b"}}));
}

// A caller's own User-Agent is kept and stays first; the SDK's text follows as a second value of
// the same header.
TEST(UserAgent, TheHeaderIsAddedBesideAnExistingOne) {
    clientruntime::HTTPRequestBuilder builder;
    builder.withHost("localhost").withHeader("User-Agent", "mine/1");
    auto context = freshContext();
    const auto request = withUserAgent(*builder.build(), "Sync", "1.0", values(), *context);
    // Found under a lower-case name although it was set as "User-Agent", since header names are
    // compared without regard to case.
    const std::vector<std::string> agents = request->headers().values("user-agent").value();
    ASSERT_EQ(agents.size(), 2U);
    EXPECT_EQ(agents[0], "mine/1");
    // rfind from position 0 matches only at the very start. The text after that holds the kernel
    // version, which differs between machines.
    EXPECT_EQ(agents[1].rfind("tazu-sdk-cpp/1.0 ua/2.1 api/sync#1.0 os/linux", 0), 0U) << agents[1];
}

// The header is the metadata's text for the pair it is asked for, whichever pair came before (the fixed tokens are
// kept between calls), with the per-call tokens read at each call; on a later attempt the features stored by the
// earlier ones are merged with this attempt's.
TEST(UserAgent, TheHeaderIsTheMetadataTextOfEachCall) {
    struct Case {
        const char *service;
        const char *version;
        std::optional<std::string> appID;
        const char *environment; // nullptr: unset
        std::map<std::string, std::string> storedBefore;
    };
    // The order of the rows matters: the pair changes from Sync 1.0 to another service, to Sync
    // 2.0 and back to Sync 1.0. Fixed tokens kept for the wrong pair would show up in one of the
    // later rows.
    const std::vector<Case> cases = {
        {"Sync", "1.0", std::nullopt, nullptr, {}},
        {"Sync", "1.0", "my app", "Lambda (x)", {}},
        {"Ostrel Identity Provider", "1.0", std::nullopt, nullptr, {}},
        {"Sync", "2.0", "", "", {}},
        {"Sync", "1.0", std::nullopt, "env", {}},
        {"Sync", "1.0", std::nullopt, nullptr, {{"SOMETHING_EARLIER", "A"}, {"RETRY_MODE_ADAPTIVE", "x"}}},
        {"Sync", "1.0", "my app", nullptr, {{"ENDPOINT_OVERRIDE", "N"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.version);
        if (c.environment) {
            ::setenv("TAZU_EXECUTION_ENV", c.environment, 1);
        } else {
            ::unsetenv("TAZU_EXECUTION_ENV");
        }
        clientruntime::HTTPRequestBuilder builder;
        builder.withHost("localhost");
        // Two contexts with the same start, one for each way of building the text. As building
        // stores features, a shared context would let the first call change what the second one
        // sees.
        auto sent = freshContext();
        auto expected = freshContext();
        if (!c.storedBefore.empty()) {
            setBusinessMetrics(*sent, c.storedBefore);
            setBusinessMetrics(*expected, c.storedBefore);
        }
        const auto request =
            withUserAgent(*builder.build(), c.service, c.version, values(TazuRetryMode::adaptive, c.appID), *sent);
        EXPECT_EQ(
            request->headers().value("user-agent"),
            TazuUserAgentMetadata::fromConfigAndContext(
                c.service, c.version, values(TazuRetryMode::adaptive, c.appID), *expected, {})
                .userAgent());
        // The two ways must also leave the same features behind, because a later attempt starts
        // from them.
        EXPECT_EQ(businessMetrics(*sent), businessMetrics(*expected));
    }
    ::unsetenv("TAZU_EXECUTION_ENV");
}
// The tokens are fixed texts and not the names of the cases: macOS is written "macos", and a
// family that is not known is written "other".
TEST(PlatformOperatingSystem, FamilyTokensAreLowerCaseAndOtherForUnknown) {
    using Case = PlatformOperatingSystem::Case;
    const std::pair<Case, const char *> cases[] = {
        {Case::windows, "windows"},
        {Case::linux, "linux"},
        {Case::iOS, "ios"},
        {Case::macOS, "macos"},
        {Case::watchOS, "watchos"},
        {Case::tvOS, "tvos"},
        {Case::visionOS, "visionos"},
        {Case::unknown, "other"},
    };
    for (const auto &[family, token] : cases) {
        EXPECT_EQ(familyName(family), token);
    }
    // Both functions must report the same version, so that the SDK and the client runtime cannot
    // describe one machine in two ways.
    EXPECT_EQ(operatingSystemVersion(), clientruntime::PlatformOperationSystemVersion::operatingSystemVersion());
    EXPECT_EQ(languageStandard(), "c++20");
}

} // namespace
} // namespace sdkruntime::useragenttest
