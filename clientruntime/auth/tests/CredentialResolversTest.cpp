// The SDK's credential resolvers: the default chain over the shared files and the environment, the container
// resolver's endpoint and token (its URIs split, its token from the file, the argument or the variable, an https URI
// over TLS on its own port) and its fetch from a Python http.server on loopback, the token service's session names,
// the refusal of refresh times and durations the providers cannot hold, and the caching resolver's refreshes and
// failed refreshes on clocks the test moves.
#include "clientruntime/CredentialResolvers.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPClientError.h"

#include "runtimekit/CommonRunTimeError.h"

#include "support/AuthTestSupport.h"
#include "support/clean_environment.h"

#include <tazu/auth/auth.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace clientruntime::credentialresolverstest {
namespace {

using authtestsupport::expectClientErrorOf;
using platform::async::syncWait;
using runtimekit::testsupport::CleanEnvironment;

// Runs the SDK's credential resolvers against a scratch home directory, environment variables, a
// local Python server and clocks moved by hand. The container resolver works out its host, path,
// port and token from its arguments and the environment, so most of its rules are checked through
// getters without a connection. Real fetches go through a table of C function pointers that a test
// may swap for its own lifetime. The caching tests wrap a counting source, so the number of calls
// tells a cached answer from a refreshed one.
TazuCredentialIdentity identityOf(const std::shared_ptr<TazuCredentialIdentityResolver> &resolver) {
    return syncWait(resolveCredentialIdentity(resolver, std::nullopt));
}

TEST(DefaultCredentialChain, ProfileCredentialsAndTheEnvironmentWinning) {
    CleanEnvironment::writeHomeFile(
        ".tazu/credentials",
        "[default]\ntazu_access_key_id = AKIDPROFILE\ntazu_secret_access_key = ProfileSecret\n"
        "tazu_session_token = ProfileToken\n");
    const TazuCredentialIdentity fromProfile =
        identityOf(std::make_shared<DefaultTazuCredentialIdentityResolverChain>());
    EXPECT_EQ(fromProfile.accessKey, "AKIDPROFILE");
    EXPECT_EQ(fromProfile.secret, "ProfileSecret");
    EXPECT_EQ(fromProfile.sessionToken, "ProfileToken");

    ::setenv("TAZU_ACCESS_KEY_ID", "AKIDENVIRONMENT", 1);
    ::setenv("TAZU_SECRET_ACCESS_KEY", "EnvironmentSecret", 1);
    // A new chain is made after the variables are set, with the credentials file still in place,
    // so both sources could answer and the environment has to win.
    const TazuCredentialIdentity fromEnvironment =
        identityOf(std::make_shared<DefaultTazuCredentialIdentityResolverChain>());
    EXPECT_EQ(fromEnvironment.accessKey, "AKIDENVIRONMENT");
    EXPECT_EQ(fromEnvironment.secret, "EnvironmentSecret");
    EXPECT_EQ(identityOf(std::make_shared<EnvironmentTazuCredentialIdentityResolver>()).accessKey, "AKIDENVIRONMENT");
    // The environment variables are still set here, which is what gives this check its meaning.
    EXPECT_EQ(identityOf(std::make_shared<ProfileTazuCredentialIdentityResolver>()).accessKey, "AKIDPROFILE")
        << "the profile resolver reads the files alone";
}

TEST(ContainerEndpoint, UrisAndTokens) {
    // The path is needed now because the table below holds it as a value. The file itself is
    // written again for each case.
    const std::string tokenFile = CleanEnvironment::writeHomeFile("token", "file-token\n").string();
    const std::string missingFile = (CleanEnvironment::home() / "no-such-token").string();
    struct Case {
        const char *name;
        // These three are the constructor's arguments, in its order; an absent one leaves the
        // resolver to look at the environment.
        std::optional<std::string> relative, absolute, token;
        std::vector<std::pair<const char *, std::string>> environment;
        std::string host, pathAndQuery;
        std::optional<std::string> wantToken;
        // Absent when the URI names no port: the resolver doesn't fill in the scheme's default.
        std::optional<std::uint16_t> port;
        bool tls;
    };
    // The relative URI beats the absolute one, goes to a fixed host over plain http, and drops
    // both the given token and the variable's. For a full URI the token is looked for in the
    // argument, then the file, then the variable.
    const std::vector<Case> kCases = {
        {"relative wins, without a token",
         "/v2/creds",
         "http://127.0.0.1/full",
         "given",
         {{"TAZU_CONTAINER_AUTHORIZATION_TOKEN", "variable"}},
         "169.254.170.2",
         "/v2/creds",
         std::nullopt,
         std::nullopt,
         false},
        {"relative from the variable",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI", "/from/variable?id=1"}},
         "169.254.170.2",
         "/from/variable?id=1",
         std::nullopt,
         std::nullopt,
         false},
        {"full with a query keeps it",
         std::nullopt,
         "http://127.0.0.1/creds?role=x&a=b",
         std::nullopt,
         {},
         "127.0.0.1",
         "/creds?role=x&a=b",
         std::nullopt,
         std::nullopt,
         false},
        {"full from the variable, token from the variable",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"TAZU_CONTAINER_CREDENTIALS_FULL_URI", "http://localhost/get"},
          {"TAZU_CONTAINER_AUTHORIZATION_TOKEN", "variable"}},
         "localhost",
         "/get",
         "variable",
         std::nullopt,
         false},
        {"the file's token, trimmed, before the variable",
         std::nullopt,
         "http://127.0.0.1/c",
         std::nullopt,
         {{"TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE", tokenFile}, {"TAZU_CONTAINER_AUTHORIZATION_TOKEN", "variable"}},
         "127.0.0.1",
         "/c",
         "file-token",
         std::nullopt,
         false},
        {"the given token before the file's",
         std::nullopt,
         "http://127.0.0.1/c",
         "given",
         {{"TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE", tokenFile}},
         "127.0.0.1",
         "/c",
         "given",
         std::nullopt,
         false},
        {"https over TLS on its own port, the port not in the path",
         std::nullopt,
         "https://creds.container.test:8443/role/creds?x=1",
         std::nullopt,
         {},
         "creds.container.test",
         "/role/creds?x=1",
         std::nullopt,
         8443,
         true},
        {"http on its own port",
         std::nullopt,
         "http://127.0.0.1:9911/c",
         std::nullopt,
         {},
         "127.0.0.1",
         "/c",
         std::nullopt,
         9911,
         false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before it set, so one case's variables can't decide the next. The
        // token file is written again afterwards, since two cases point at it.
        CleanEnvironment::clean();
        CleanEnvironment::writeHomeFile("token", "file-token\n");
        for (const auto &[name, value] : c.environment) {
            ::setenv(name, value.c_str(), 1);
        }
        // Made after the variables are set, and asked through its getters alone. Nothing is
        // fetched, so hosts such as creds.container.test need not exist.
        const PondixTazuCredentialIdentityResolver resolver(c.relative, c.absolute, c.token);
        EXPECT_EQ(resolver.resolvedHost(), c.host);
        EXPECT_EQ(resolver.resolvedPathAndQuery(), c.pathAndQuery);
        EXPECT_EQ(resolver.resolvedAuthorizationToken(), c.wantToken);
        EXPECT_EQ(resolver.resolvedPort(), c.port);
        EXPECT_EQ(resolver.usesTLS(), c.tls);
    }

    const std::string noUri = "Please configure either the relative or absolute URI environment variable!";
    CleanEnvironment::clean();
    // Nothing configured, a URI with a blank in its host and a bare path without scheme or host
    // all fail in the constructor with one message.
    expectClientErrorOf([] { PondixTazuCredentialIdentityResolver(); }, ClientError::Case::dataNotFound, noUri);
    expectClientErrorOf(
        [] { PondixTazuCredentialIdentityResolver(std::nullopt, "http://exa mple/c"); },
        ClientError::Case::dataNotFound,
        noUri);
    expectClientErrorOf(
        [] { PondixTazuCredentialIdentityResolver(std::nullopt, "/only/a/path"); },
        ClientError::Case::dataNotFound,
        noUri);
    ::setenv("TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE", missingFile.c_str(), 1);
    // Written out by hand because the message ends with a reason that depends on the read failure,
    // so just its beginning can be compared.
    try {
        PondixTazuCredentialIdentityResolver(std::nullopt, "http://127.0.0.1/c", "given");
        ADD_FAILURE() << "a token file that cannot be read fails even beside a given token";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::dataNotFound);
        EXPECT_TRUE(error.message().starts_with("Error reading the token file: ")) << error.message();
    }
}

// The C providers' connections go where they ask (the clean environment sends them to its credentials service).
class DirectConnections {
public:
    // Swaps the process-wide function table and remembers the one it found. The swap reaches
    // whatever reads that table while this object lives, so it should span the whole fetch.
    DirectConnections() : saved_(g_tazu_credentials_provider_http_function_table) {
        // Static because the global keeps a pointer to it. It starts as a copy of the redirecting
        // table, with a single entry, the one that makes connection managers, put back to the
        // library's own function.
        static tazu_auth_http_system_vtable direct = [] {
            tazu_auth_http_system_vtable table = *authtest::Redirect::table();
            table.tazu_http_connection_manager_new = tazu_http_connection_manager_new;
            return table;
        }();
        g_tazu_credentials_provider_http_function_table = &direct;
    }
    // Restores the table found at construction, so nested objects must be destroyed in reverse
    // order, as scoped locals are.
    ~DirectConnections() { g_tazu_credentials_provider_http_function_table = saved_; }
    // A copy would restore the table a second time, perhaps after another object had installed its
    // own.
    DirectConnections(const DirectConnections &) = delete;
    DirectConnections &operator=(const DirectConnections &) = delete;

private:
    // Borrowed, not owned: the table it points to has to outlive this object.
    const tazu_auth_http_system_vtable *saved_;
};

// Answers with one fixed set of credentials and notes the path and Authorization header of each
// request. Asking for /__seen returns those notes without adding one. Port 0 lets the system pick
// a free port, which is printed and flushed so that the test can learn it. The responses carry
// Content-Length because HTTP/1.1 connections stay open and the client has to know where a body
// ends.
constexpr const char *kContainerServer = R"PY(
import http.server, json

seen = []

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == '/__seen':
            body = json.dumps(seen).encode()
        else:
            seen.append([self.path, self.headers.get('Authorization', '')])
            body = json.dumps({'AccessKeyId': 'AKIDCONTAINER', 'SecretAccessKey': 'ContainerSecret',
                               'Token': 'ContainerSessionToken', 'Expiration': '2099-01-01T00:00:00Z'}).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('PORT', server.server_address[1], flush=True)
server.serve_forever()
)PY";

TEST(ContainerCredentials, FetchedFromAPythonServerAtItsOwnPortWithTheFilesTokenElseTheVariables) {
    // The pattern matches the line the script prints once its socket is bound, and its group
    // captures the port.
    httptest::PortPeer server({httptest::kPython, "-u", "-c", kContainerServer}, "PORT ([0-9]+)");
    ASSERT_NE(server.port, 0u) << server.process.text();
    // Must live until both fetches are done; otherwise they would go to the clean environment's
    // credentials service and not to this server.
    const DirectConnections direct;
    const std::string uri = "http://127.0.0.1:" + std::to_string(server.port) + "/v1/credentials?id=7";

    // The line ending is part of the test: the server must see the token without the carriage
    // return and newline.
    CleanEnvironment::writeHomeFile("container-token", "TokenFromTheFile\r\n");
    ::setenv(
        "TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE", (CleanEnvironment::home() / "container-token").string().c_str(), 1);
    ::setenv("TAZU_CONTAINER_AUTHORIZATION_TOKEN", "TokenFromTheVariable", 1);
    // No token is given, and both the file and the variable are set, so the file's token has to be
    // the one sent. The second fetch runs with the file variable removed and must fall back to the
    // other.
    const TazuCredentialIdentity identity =
        identityOf(std::make_shared<PondixTazuCredentialIdentityResolver>(std::nullopt, uri));
    EXPECT_EQ(identity.accessKey, "AKIDCONTAINER");
    EXPECT_EQ(identity.secret, "ContainerSecret");
    EXPECT_EQ(identity.sessionToken, "ContainerSessionToken");

    ::unsetenv("TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE");
    (void)identityOf(std::make_shared<PondixTazuCredentialIdentityResolver>(std::nullopt, uri));

    // Asks the server what it saw. Connection: close makes it hang up after the answer, where
    // HTTP/1.1 would otherwise keep the connection open.
    const std::string seen =
        httptest::exchange(server.port, "GET /__seen HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Written just as Python's json.dumps prints it, with a blank after each comma, and in the
    // order of the fetches. The query must arrive along with the path.
    const std::string want = R"([["/v1/credentials?id=7", "TokenFromTheFile"], )"
                             R"(["/v1/credentials?id=7", "TokenFromTheVariable"]])";
    EXPECT_NE(seen.find(want), std::string::npos) << seen;
}

TEST(ContainerCredentials, AnHttpsUriIsAskedOverTLSOnItsPort) {
    (void)authtest::Redirect::take();
    auto resolver =
        std::make_shared<PondixTazuCredentialIdentityResolver>(std::nullopt, "https://creds.container.test:8443/role");
    try {
        // The shared TLS context does not trust the test service: only what was asked for matters here.
        (void)identityOf(resolver);
    } catch (const platform::core::Error &) {
    }
    // The log was also emptied at the start of the test, so the first entry belongs to this
    // resolver and not to an earlier test.
    const std::vector<authtest::Redirect::Asked> asked = authtest::Redirect::take();
    // Must stop the test here, as calling front() on an empty vector is undefined.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().host, "creds.container.test");
    EXPECT_EQ(asked.front().port, 8443u);
    EXPECT_TRUE(asked.front().tls);
}

TEST(TokenServiceResolvers, SessionNamesDurationsAndRefreshTimes) {
    auto source = std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity("AKID", "secret"));
    // The C++ literal doubles the backslash; the message shows a single one. The hyphen stands
    // last in the brackets, so it means itself and not a range.
    const std::string expression = "^[\\w+=,.@-]*$";
    // The third text contains a real tab followed by "here", not a backslash and a t. It therefore
    // shows up as a tab in the expected message too.
    for (const char *bad : {"with blank", "with/slash", "tab\there"}) {
        SCOPED_TRACE(bad);
        const std::string want =
            std::string("The input value [") + bad + "] does not match the required regex: " + expression;
        // The name is checked in the constructor, so the error comes before anything is asked of
        // the token service.
        expectClientErrorOf(
            [&] { TokraAssumeRoleTazuCredentialIdentityResolver(source, "role", bad, 900); },
            ClientError::Case::invalidValue,
            want);
        expectClientErrorOf(
            [&] { TokraWebIdentityTazuCredentialIdentityResolver(std::nullopt, std::nullopt, "r", "role", bad); },
            ClientError::Case::invalidValue,
            want);
    }
    // Uses letters, digits, the underscore and each of the listed punctuation marks once, so
    // dropping one from the expression would fail here.
    EXPECT_NO_THROW(TokraAssumeRoleTazuCredentialIdentityResolver(source, "role", "Az_09+=,.@-", 900));
    // 0 and 65535 are the accepted ends of the range, which is that of an unsigned 16-bit number.
    // The loop below tries -1 and 65536, just outside them.
    EXPECT_NO_THROW(TokraAssumeRoleTazuCredentialIdentityResolver(source, "role", "s", 0));
    EXPECT_NO_THROW(TokraAssumeRoleTazuCredentialIdentityResolver(source, "role", "s", 65535));

    // Values the providers' whole seconds and milliseconds cannot hold are refused, not converted.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN needs its own case because it compares false with everything: a check written as "below
    // 0 or above 65535" would let it through.
    for (double duration : {-1.0, 65536.0, nan, infinity}) {
        SCOPED_TRACE(duration);
        try {
            TokraAssumeRoleTazuCredentialIdentityResolver(source, "role", "s", duration);
            ADD_FAILURE() << "accepted";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
        }
    }
    // Converting -0.5 to a whole number would give 0, which is a valid refresh time, so the sign
    // must be checked before any conversion.
    for (double refresh : {-0.5, nan, infinity, -infinity}) {
        SCOPED_TRACE(refresh);
        try {
            CachedTazuCredentialIdentityResolver(source, refresh);
            ADD_FAILURE() << "accepted";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
        }
    }
    // Zero is accepted as a refresh time, and the cached resolver still hands out the source's
    // credentials.
    const TazuCredentialIdentity cached = identityOf(std::make_shared<CachedTazuCredentialIdentityResolver>(source, 0));
    EXPECT_EQ(cached.accessKey, "AKID");
}

} // namespace
} // namespace clientruntime::credentialresolverstest

namespace clientruntime::credentialresolverstest {
namespace {

// Hands out credentials that expire |lifetime| seconds from now (none: never), counting the calls.
class ExpiringResolver final : public TazuCredentialIdentityResolver {
public:
    explicit ExpiringResolver(std::optional<double> lifetime) : lifetime_(lifetime) {}
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes>) override {
        ++calls;
        std::optional<Instant> expiration;
        if (lifetime_) {
            // Worked out afresh on each call, so refreshed credentials have the full lifetime
            // ahead of them again. With a lifetime of 240 they are due for refresh the moment they
            // arrive.
            expiration = std::chrono::system_clock::now() + std::chrono::duration<double>(*lifetime_);
        }
        co_return std::make_shared<TazuCredentialIdentity>("AKIDCACHED", "cached-secret", std::nullopt, expiration);
    }
    std::atomic<int> calls{0};

private:
    std::optional<double> lifetime_;
};

// Runs on the real clock, so the lifetimes stay well away from the five-minute limit. With 600
// seconds left the cache holds for about 300 more; with 240 the limit has already passed, and each
// of the three calls goes to the source.
TEST(CachedCredentials, ServedUntilFiveMinutesBeforeExpiryWhateverTheRefreshTime) {
    const struct {
        const char *name;
        std::optional<double> lifetime;
        double refreshTime;
        // Source calls expected after three requests in a row: 1 means the first answer was
        // reused, 3 that nothing was.
        int wantCalls;
    } kCases[] = {
        {"ten minutes left, served from the cache", 600, 3600, 1},
        {"ten minutes left, a refresh time of 0", 600, 0, 1},
        {"four minutes left, refreshed at once", 240, 3600, 3},
        {"no expiry, a refresh time of 0: never refreshed", std::nullopt, 0, 1},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<ExpiringResolver>(c.lifetime);
        auto cached = std::make_shared<CachedTazuCredentialIdentityResolver>(source, c.refreshTime);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(identityOf(cached).accessKey, "AKIDCACHED");
        }
        EXPECT_EQ(source->calls.load(), c.wantCalls);
    }
}

// The caching resolver's two clocks, which only the test moves. Each case starts them again with the system clock
// on a whole second: the provider counts the time left to expiry in whole seconds of it.
struct MovedClocks {
    // 1,700,000,000 seconds in nanoseconds, or 1.7e18. The factors are unsigned 64-bit because the
    // product would overflow a 32-bit type; it leaves room for the ten years one case adds.
    static constexpr std::uint64_t kSystemStart = 1'700'000'000ULL * 1'000'000'000ULL;
    // Both clocks are static because the readers below are static functions with no object to read
    // from. Their values therefore carry over between cases until restart() sets them again.
    static inline std::atomic<std::uint64_t> monotonic{0};
    static inline std::atomic<std::uint64_t> system{0};

    // Reports the time through the pointer and returns 0 for success, in the style of the C
    // library's clock functions.
    static int readMonotonic(std::uint64_t *nanoseconds) {
        *nanoseconds = monotonic.load();
        return 0;
    }
    static int readSystem(std::uint64_t *nanoseconds) {
        *nanoseconds = system.load();
        return 0;
    }
    // Sets both clocks back and returns their readers for the resolver. Call it before making the
    // source and resolver of a case, or they start from wherever the last case left the time.
    static CachedTazuCredentialIdentityResolver::Clocks restart() {
        monotonic = 5'000'000'000ULL;
        system = kSystemStart;
        return {readMonotonic, readSystem};
    }
    // Moves both clocks by the same amount, as real time would: expiry is judged by the system
    // clock, while the refresh time is a span since the last fetch. The amount must not be
    // negative, since it is cast to an unsigned type.
    static void advance(std::chrono::nanoseconds by) {
        monotonic += static_cast<std::uint64_t>(by.count());
        system += static_cast<std::uint64_t>(by.count());
    }
};

// Credentials numbered by the call ("AKID1", "AKID2", ...) that expire |lifetime| seconds after the moved system
// clock (none: never); while |failure| is set, each call throws it instead.
class NumberingResolver final : public TazuCredentialIdentityResolver {
public:
    explicit NumberingResolver(std::optional<std::uint64_t> lifetime) : lifetime_(lifetime) {}
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes>) override {
        // Numbered before the failure check, so a failed call uses up its number. This is what
        // lets the access key show how many times the source has been asked.
        const int call = ++calls;
        if (failure) {
            std::rethrow_exception(failure);
        }
        std::optional<Instant> expiration;
        if (lifetime_) {
            // The integer division drops any part of a second, then the lifetime is added. Right
            // after restart() a lifetime of 600 gives 1,700,000,600 seconds.
            expiration =
                Instant(std::chrono::duration<double>(MovedClocks::system.load() / 1'000'000'000ULL + *lifetime_));
        }
        co_return std::make_shared<TazuCredentialIdentity>(
            "AKID" + std::to_string(call), "secret", std::nullopt, expiration);
    }
    std::atomic<int> calls{0};
    // Null means that calls succeed. It is a plain pointer with no lock, unlike the counter.
    std::exception_ptr failure; // set between calls only

private:
    std::optional<std::uint64_t> lifetime_;
};

// Pins the moment of refresh to the nanosecond by moving the clocks to just before it and then
// exactly onto it. With an expiry, that moment is the expiry less 300 seconds: a lifetime of 600
// gives 300 seconds of caching, 301 gives one second, and 300 gives none. Without an expiry the
// refresh time decides, and 0 then means no refresh, checked here after 3650 days.
TEST(CachedCredentials, RefreshedFiveMinutesBeforeExpiryElseWhenTheRefreshTimeHasPassed) {
    using namespace std::chrono_literals;
    const struct {
        const char *name;
        std::optional<std::uint64_t> lifetime; // seconds; none: never expires
        // Matters only for credentials without an expiry: the rows with a lifetime of 600 turn at
        // 300 seconds whether this is 0, 60 or 3600.
        double refreshTime;
        std::chrono::nanoseconds later; // before the second call
        bool refreshed;
    } kCases[] = {
        {"ten minutes left: cached until five minutes have passed", 600, 0, 300s - 1ns, false},
        {"ten minutes left: refreshed when five minutes have passed", 600, 0, 300s, true},
        {"a refresh time of a minute does not bring the refresh forward", 600, 60, 300s - 1ns, false},
        {"a refresh time of an hour does not put it off", 600, 3600, 300s, true},
        {"five minutes and a second left: cached for that second", 301, 3600, 1s - 1ns, false},
        {"five minutes left: refreshed at the next call", 300, 3600, 0s, true},
        {"no expiry: cached until the refresh time has passed", std::nullopt, 60, 60s - 1ns, false},
        {"no expiry: refreshed when the refresh time has passed", std::nullopt, 60, 60s, true},
        {"no expiry, a refresh time of 0: never refreshed", std::nullopt, 0, 24h * 3650, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Comes first in the loop body because the source reads the moved system clock to work out
        // its expiry.
        const CachedTazuCredentialIdentityResolver::Clocks clocks = MovedClocks::restart();
        auto source = std::make_shared<NumberingResolver>(c.lifetime);
        auto cached = std::make_shared<CachedTazuCredentialIdentityResolver>(source, c.refreshTime, clocks);
        // Fills the cache and fixes the expiry; the clocks move only after this.
        EXPECT_EQ(identityOf(cached).accessKey, "AKID1");
        MovedClocks::advance(c.later);
        // The key's number tells which source call the credentials came from: AKID1 is still the
        // cached set, AKID2 a fresh one. The count below also rules out a source call whose result
        // was not used.
        EXPECT_EQ(identityOf(cached).accessKey, c.refreshed ? "AKID2" : "AKID1");
        EXPECT_EQ(source->calls.load(), c.refreshed ? 2 : 1);
    }
}

// The credentials left over from before are not served in place of a failed refresh: the caller hears of the
// failure, and each later call asks the source again until it answers.
TEST(CachedCredentials, AFailedRefreshFailsItsCallerKeepsNothingAndTheNextCallAsksAgain) {
    using namespace std::chrono_literals;
    const struct {
        const char *name;
        // An exception_ptr lets one table hold exceptions of unrelated types, which the source
        // rethrows unchanged.
        std::exception_ptr failure;
        // The name of the error code the caller gets. The resolver's own ClientError turns into a
        // general delegate failure, so its text can't be relied on past the cache, while a runtime
        // error comes through with the code it had.
        const char *wantError;
    } kCases[] = {
        {"a resolver's own error",
         std::make_exception_ptr(ClientError::dataNotFound("No credentials today.")),
         "TAZU_AUTH_CREDENTIALS_PROVIDER_DELEGATE_FAILURE"},
        {"a runtime error keeps its code",
         std::make_exception_ptr(
             runtimekit::CommonRunTimeError(runtimekit::CRTError(TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE))),
         "TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const CachedTazuCredentialIdentityResolver::Clocks clocks = MovedClocks::restart();
        auto source = std::make_shared<NumberingResolver>(600);
        auto cached = std::make_shared<CachedTazuCredentialIdentityResolver>(source, 0, clocks);
        EXPECT_EQ(identityOf(cached).accessKey, "AKID1");
        // 600 seconds of life less the 300-second margin puts the refresh at exactly this moment,
        // so the next call has to go to the source.
        MovedClocks::advance(300s);
        source->failure = c.failure;
        // The loop counts from 2 because the call that filled the cache was the first. Both calls
        // happen at the same moment, so the second one shows that a failure is neither remembered
        // nor held back for a while.
        for (int call = 2; call <= 3; ++call) {
            try {
                (void)identityOf(cached);
                ADD_FAILURE() << "call " << call << " succeeded";
            } catch (const runtimekit::CommonRunTimeError &error) {
                EXPECT_EQ(error.crtError().name, c.wantError) << error.description();
            }
            // One source call for each request: the failed refresh is not retried within the same
            // request, and the next request does not skip it.
            EXPECT_EQ(source->calls.load(), call);
        }
        source->failure = nullptr;
        // Calls 2 and 3 were used up by the failures, so the first success after them carries
        // number 4.
        EXPECT_EQ(identityOf(cached).accessKey, "AKID4");
        // The recovered credentials are cached as usual. They were fetched 300 seconds after the
        // start and expire 600 seconds later, so this second request is served without a fifth
        // source call.
        EXPECT_EQ(identityOf(cached).accessKey, "AKID4");
        EXPECT_EQ(source->calls.load(), 4);
    }
}

} // namespace
} // namespace clientruntime::credentialresolverstest
