// Credentials and the providers that need no service: values in and out of the C record, texts holding a NUL byte
// refused before C, the static, environment, profile, process and cached sources over files in the temporary home,
// and native providers offered to C as delegates (answers, failures, a release in mid-request).
#include "support/CredentialsTestSupport.h"

#include <platform/async/Spawn.h>
#include <platform/async/ThreadPool.h>

#include <tazu/auth/auth.h>
#include <tazu/common/error.h>

#include <cmath>
#include <filesystem>
#include <thread>

namespace runtimekit::credentialstest {
namespace {

using testsupport::answerOf;
using testsupport::await;
using testsupport::CleanEnvironment;
using testsupport::errorCodeOf;
using testsupport::GatedProvider;
using testsupport::kWait;
using testsupport::ScriptedProvider;
using testsupport::ShutdownProbe;

// Covers a record with every field set, one with an empty session token and no other optional
// field, and one whose session token is not valid UTF-8.
TEST(CredentialsValues, ReadBackAsTheCRecordHoldsThem) {
    Credentials full("AKID", "secret", std::string("token"), std::string("111122223333"), instantAt(1700000000.0));
    EXPECT_EQ(full.getAccessKey(), "AKID");
    EXPECT_EQ(full.getSecret(), "secret");
    EXPECT_EQ(full.getSessionToken(), "token");
    EXPECT_EQ(full.getAccountId(), "111122223333");
    EXPECT_EQ(full.getExpiration(), instantAt(1700000000.0));

    Credentials bare("AKID", "secret", std::string(""));
    EXPECT_EQ(bare.getSessionToken(), std::nullopt) << "an empty session token is none";
    EXPECT_EQ(bare.getAccountId(), std::nullopt);
    EXPECT_EQ(bare.getExpiration(), std::nullopt);

    // Bytes that are not UTF-8 read back as none.
    Credentials binary("AKID", "secret", std::string("\xff\xfe"));
    EXPECT_EQ(binary.getSessionToken(), std::nullopt);
}

TEST(CredentialsValues, ExpirationsGoToCAsWholeSecondsOrNever) {
    struct Case {
        const char *name;
        double seconds;
        std::optional<double> want; // none: never expires
    };
    const Case kCases[] = {
        {"fraction dropped", 1.9, 1.0},
        {"just before 1970 truncates to 1970", -0.5, 0.0},
        {"2^64 - 2048, the last double below 2^64", 18446744073709549568.0, 18446744073709549568.0},
        {"2^64 s is never", 18446744073709551616.0, std::nullopt},
        {"far beyond is never", 1e300, std::nullopt},
        {"infinity is never", std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Credentials credentials("AKID", "secret", std::nullopt, std::nullopt, instantAt(c.seconds));
        std::optional<Instant> read = credentials.getExpiration();
        // An ASSERT, so that a mismatch ends the test before either optional is read without a
        // value.
        ASSERT_EQ(read.has_value(), c.want.has_value());
        if (read) {
            EXPECT_EQ(secondsSince1970(*read), *c.want);
        }
    }
}

// Each case breaks a single field and leaves the others valid, so the refusal can be put down to
// that field. The expiration of -1.0 is the counterpart of -0.5 above, which is accepted because
// it truncates to 0.
TEST(CredentialsValues, RefusesWhatTheCRecordCannotHold) {
    struct Case {
        const char *name;
        std::string accessKey;
        std::string secret;
        std::optional<std::string> sessionToken;
        std::optional<std::string> accountId;
        std::optional<double> expiration;
    };
    // The texts with a NUL byte need an explicit length: built from the literal alone, the first
    // would stop at the NUL and be the valid key "AK". The account id shows that a NUL at the very
    // end counts too.
    const Case kCases[] = {
        {"empty access key", "", "secret", {}, {}, {}},
        {"empty secret", "AKID", "", {}, {}, {}},
        {"a NUL byte in the access key", std::string("AK\0ID", 5), "secret", {}, {}, {}},
        {"a NUL byte in the secret", "AKID", std::string("sec\0ret", 7), {}, {}, {}},
        {"a NUL byte in the session token", "AKID", "secret", std::string("tok\0en", 6), {}, {}},
        {"a NUL byte in the account id", "AKID", "secret", {}, std::string("1111\0", 5), {}},
        {"a second before 1970", "AKID", "secret", {}, {}, -1.0},
        {"not a number", "AKID", "secret", {}, {}, std::nan("")},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::optional<Instant> expiration;
        if (c.expiration) {
            expiration = instantAt(*c.expiration);
        }
        // Only construction is under test, so the temporary is dropped at once; the constructor
        // has to throw by itself, without waiting for a provider to use the value.
        EXPECT_EQ(
            errorCodeOf([&] { Credentials(c.accessKey, c.secret, c.sessionToken, c.accountId, expiration); }),
            TAZU_ERROR_INVALID_ARGUMENT);
    }
}

// Adds nothing to the network fixture; it gives these tests a suite name of their own.
class CredentialsSources : public testsupport::Network {};

TEST_F(CredentialsSources, ATextHoldingANulByteFailsTheProviderBeforeC) {
    using Source = CredentialsProvider::Source;
    // Four letters, the NUL and five more make 10. C code reading this as a string would see only
    // "role", a different name from the one given, which is why such texts are refused.
    const std::string nul("role\0other", 10);
    auto source = CredentialsProvider::make(Source::staticSource("AKID", "secret"));
    ShutdownProbe shutdown;
    // The sources are built outside errorCodeOf, so describing a provider must not throw even with
    // a bad text. The refusal comes from make.
    const std::pair<const char *, Source> kCases[] = {
        {"static access key", Source::staticSource(nul, "secret", {}, {}, shutdown.callback())},
        {"static secret", Source::staticSource("AKID", nul, {}, {}, shutdown.callback())},
        {"static session token", Source::staticSource("AKID", "secret", nul, {}, shutdown.callback())},
        {"static account id", Source::staticSource("AKID", "secret", {}, nul, shutdown.callback())},
        {"profile name", Source::profile(bootstrap, FileBasedConfiguration::make(), nul, shutdown.callback())},
        {"process profile", Source::process(FileBasedConfiguration::make(), nul, shutdown.callback())},
        {"role", Source::tokra(bootstrap, nullptr, source, nul, "session", 900, shutdown.callback())},
        {"session name", Source::tokra(bootstrap, nullptr, source, "role", nul, 900, shutdown.callback())},
        {"container token", Source::pondix(bootstrap, nullptr, nul, "/creds", "127.0.0.1", shutdown.callback())},
    };
    for (const auto &[name, failing] : kCases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { (void)CredentialsProvider::make(failing); }), TAZU_ERROR_INVALID_ARGUMENT);
    }
    // One callback was shared by all the failing sources, so this single count shows that none of
    // the failed constructions ran it.
    EXPECT_EQ(shutdown.runs, 0);
}

TEST_F(CredentialsSources, AStaticSourceAnswersEveryTimeAndEachUseIsAProviderOfItsOwn) {
    using Source = CredentialsProvider::Source;
    // An empty secret is refused like a NUL byte, and here too the shutdown callback stays silent.
    ShutdownProbe refused;
    EXPECT_EQ(
        errorCodeOf(
            [&] { (void)CredentialsProvider::make(Source::staticSource("AKID", "", {}, {}, refused.callback())); }),
        TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(refused.runs, 0);

    std::atomic<int> shutdowns{0};
    Source source =
        Source::staticSource("AKSTATIC", "StaticSecret", std::string("StaticToken"), {}, [&] { ++shutdowns; });
    // A Source is a reusable description: two calls of make give two independent providers, each
    // of which runs the shutdown callback when it goes.
    std::shared_ptr<CredentialsProvider> one = CredentialsProvider::make(source);
    std::shared_ptr<CredentialsProvider> two = CredentialsProvider::make(source);
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<Credentials> credentials = await(one->getCredentials());
        EXPECT_EQ(credentials->getAccessKey(), "AKSTATIC");
        EXPECT_EQ(credentials->getSessionToken(), "StaticToken");
        EXPECT_EQ(credentials->getExpiration(), std::nullopt);
    }
    one.reset();
    // Read straight after the reset without waiting, so a static provider has to finish its
    // shutdown before the release returns.
    EXPECT_EQ(shutdowns, 1);
    // The second provider must still answer after the first has shut down.
    EXPECT_EQ(answerOf(*two), "AKSTATIC");
    two.reset();
    EXPECT_EQ(shutdowns, 2);
}

TEST_F(CredentialsSources, TheEnvironmentIsReadAtEveryRequest) {
    // Made while the variables are not yet set, and kept for both requests. The first fails and
    // the second succeeds on the same provider, so the values cannot have been read at
    // construction.
    auto provider = CredentialsProvider::make(CredentialsProvider::Source::environment());
    EXPECT_EQ(answerOf(*provider), "failed " + std::to_string(TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT));
    ::setenv("TAZU_ACCESS_KEY_ID", "AKENV", 1);
    ::setenv("TAZU_SECRET_ACCESS_KEY", "EnvSecret", 1);
    ::setenv("TAZU_SESSION_TOKEN", "EnvToken", 1);
    std::shared_ptr<Credentials> credentials = await(provider->getCredentials());
    EXPECT_EQ(credentials->getAccessKey(), "AKENV");
    EXPECT_EQ(credentials->getSessionToken(), "EnvToken");
}

TEST_F(CredentialsSources, ProfileAndProcessSourcesReadTheSharedFilesOfTheHomeFolder) {
    std::filesystem::path script = testsupport::writeCredentialProcess("AKPROCESS", "ProcessSecret", "ProcessToken");
    CleanEnvironment::writeHomeFile(
        ".tazu/credentials",
        "[default]\ntazu_access_key_id = AKDEFAULT\ntazu_secret_access_key = DefaultSecret\n"
        "[other]\ntazu_access_key_id = AKOTHER\ntazu_secret_access_key = OtherSecret\n");
    CleanEnvironment::writeHomeFile(".tazu/config", "[profile runner]\ncredential_process = " + script.string() + "\n");
    // Made after both files are written, so that it includes them.
    std::shared_ptr<FileBasedConfiguration> files = FileBasedConfiguration::make();
    using Source = CredentialsProvider::Source;

    EXPECT_EQ(answerOf(*CredentialsProvider::make(Source::profile(bootstrap, files))), "AKDEFAULT");
    EXPECT_EQ(answerOf(*CredentialsProvider::make(Source::profile(bootstrap, files, "other"))), "AKOTHER");
    ::setenv("TAZU_PROFILE", "other", 1);
    // With no name argument the profile comes from TAZU_PROFILE, so the call that answered
    // AKDEFAULT above now answers AKOTHER.
    EXPECT_EQ(answerOf(*CredentialsProvider::make(Source::profile(bootstrap, files))), "AKOTHER");

    // The runner profile holds no keys, only a command. The credentials, including the expiration,
    // come from the output of the script it names.
    std::shared_ptr<Credentials> processed =
        await(CredentialsProvider::make(Source::process(files, "runner"))->getCredentials());
    EXPECT_EQ(processed->getAccessKey(), "AKPROCESS");
    EXPECT_EQ(processed->getSessionToken(), "ProcessToken");
    EXPECT_EQ(processed->getExpiration(), instantAt(1893456000.0));
}

// The cached sources' monotonic clock, which only the test moves (their credentials never expire, so the system
// clock stays the runtime's).
std::atomic<std::uint64_t> g_monotonic{1'000'000'000};

// Has the shape of a C clock function: the time goes out through the pointer and the return value
// 0 reports success.
int readMonotonic(std::uint64_t *nanoseconds) {
    *nanoseconds = g_monotonic.load();
    return 0;
}

TEST_F(CredentialsSources, ACachedSourceRefreshesAfterItsTimeInWholeMilliseconds) {
    // Counts how often it is asked. Both cached providers below share it, so the expected call
    // counts add up across them.
    auto counting = std::make_shared<ScriptedProvider>([] { return std::make_shared<Credentials>("AKCOUNTED", "s"); });
    std::shared_ptr<CredentialsProvider> source = CredentialsProvider::make(counting);
    using Source = CredentialsProvider::Source;
    // Null for the second clock leaves the system time to the runtime; only the monotonic one is
    // replaced.
    const CachedCredentialsClocks clocks{readMonotonic, nullptr};

    // 0.0004 s is 0 ms, which never refreshes by time.
    auto never = CredentialsProvider::make(Source::cached(source, 0.0004, {}, clocks));
    EXPECT_EQ(answerOf(*never), "AKCOUNTED");
    // Moves the clock on by 3.6e12 ns, one hour, and the source has still been asked only once.
    g_monotonic += 3'600'000'000'000ULL;
    EXPECT_EQ(answerOf(*never), "AKCOUNTED");
    EXPECT_EQ(counting->calls, 1);

    // 0.0005 s is 1 ms: once that has passed, to the nanosecond, the source is asked again.
    auto soon = CredentialsProvider::make(Source::cached(source, 0.0005, {}, clocks));
    EXPECT_EQ(answerOf(*soon), "AKCOUNTED");
    // One nanosecond short of 1 ms. The count of 2 is one call from the provider above and one
    // from this provider's first request.
    g_monotonic += 999'999;
    EXPECT_EQ(answerOf(*soon), "AKCOUNTED");
    EXPECT_EQ(counting->calls, 2);
    // The clock now stands exactly 1,000,000 ns after the first answer, so the limit itself
    // already counts as expired and the count goes to 3.
    g_monotonic += 1;
    EXPECT_EQ(answerOf(*soon), "AKCOUNTED");
    EXPECT_EQ(counting->calls, 3);

    // -0.0006 s is -0.6 ms, which rounds to -1 and not to 0, and 1.9e16 s is 1.9e19 ms, more than
    // the roughly 1.84e19 that 64 bits can hold. Not-a-number and infinity have no count of
    // milliseconds.
    for (double refreshTime : {std::nan(""), -0.0006, std::numeric_limits<double>::infinity(), 1.9e16}) {
        SCOPED_TRACE(refreshTime);
        EXPECT_EQ(
            errorCodeOf([&] { (void)CredentialsProvider::make(Source::cached(source, refreshTime)); }),
            TAZU_ERROR_INVALID_ARGUMENT);
    }
}

// A native provider's exception cannot travel through C as such; it becomes an error code. A C
// runtime error keeps its own, while another exception and a null answer both end up as 6167.
TEST_F(CredentialsSources, ADelegatePassesOnTheNativeProvidersAnswerOrItsCode) {
    struct Case {
        const char *name;
        std::function<std::shared_ptr<Credentials>()> answer;
        std::string want;
    };
    const Case kCases[] = {
        {"credentials", [] { return std::make_shared<Credentials>("AKNATIVE", "NativeSecret"); }, "AKNATIVE"},
        {"a C runtime error keeps its code",
         []() -> std::shared_ptr<Credentials> {
             // The code here is the 6153 expected below; it has to differ from the general 6167,
             // or the case could not show that it was kept.
             throw CommonRunTimeError(CRTError(TAZU_AUTH_CREDENTIALS_PROVIDER_QARV_SOURCE_FAILURE));
         },
         "failed 6153"},
        {"any other failure",
         []() -> std::shared_ptr<Credentials> { throw std::runtime_error("not a C runtime error"); },
         "failed 6167"},
        {"no credentials at all", [] { return std::shared_ptr<Credentials>(); }, "failed 6167"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ShutdownProbe shutdown;
        auto native = std::make_shared<ScriptedProvider>(c.answer);
        std::shared_ptr<CredentialsProvider> delegate = CredentialsProvider::make(native, shutdown.callback());
        EXPECT_EQ(answerOf(*delegate), c.want);
        // Through a C provider that asks the delegate in turn.
        auto cached = CredentialsProvider::make(CredentialsProvider::Source::cached(delegate, 0));
        EXPECT_EQ(answerOf(*cached), c.want);
        // The cached provider was built over the delegate, so both are released before waiting for
        // the delegate's shutdown.
        cached.reset();
        delegate.reset();
        ASSERT_TRUE(shutdown.done.wait(kWait));
        EXPECT_EQ(shutdown.runs, 1);
        EXPECT_EQ(native->calls, 2);
    }
}

// The order is forced by signals: the request reaches the native provider, the delegate is
// released and shuts down, and only then may the provider answer.
TEST_F(CredentialsSources, ADelegateReleasedInMidRequestStillAnswersAndShutsDownOnce) {
    auto gated = std::make_shared<GatedProvider>();
    std::weak_ptr<GatedProvider> watched = gated;
    ShutdownProbe shutdown;
    std::shared_ptr<CredentialsProvider> delegate = CredentialsProvider::make(gated, shutdown.callback());
    // Leaves the delegate as the owner of the native provider, so that the weak pointer can tell
    // who still holds it later.
    gated.reset();
    std::string answer;
    // The thread gets a plain pointer on purpose. If it shared ownership, the reset below would
    // not release the delegate while the request is open.
    std::thread asker([&, provider = delegate.get()] { answer = answerOf(*provider); });
    // Waits until the request is inside the native provider; releasing earlier would test a
    // different order.
    ASSERT_TRUE(watched.lock()->arrived.wait(kWait));
    // The C delegate goes, and with it the box holding the native provider; the request holds its own.
    delegate.reset();
    ASSERT_TRUE(shutdown.done.wait(kWait));
    // The shutdown is complete and the native provider is still alive, so the open request must
    // hold a reference of its own.
    ASSERT_FALSE(watched.expired());
    watched.lock()->open();
    asker.join();
    EXPECT_EQ(answer, "AKIDGATED");
    EXPECT_EQ(shutdown.runs, 1);
    // Polls instead of checking once, because the request's last reference may be dropped on
    // another thread shortly after the answer has been delivered.
    EXPECT_TRUE(iotest::Signal::waitFor([&] { return watched.expired(); }, kWait));
}

} // namespace
} // namespace runtimekit::credentialstest
