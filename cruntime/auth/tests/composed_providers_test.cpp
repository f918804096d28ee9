// The cached and chain providers on an injected clock with sources the test answers by hand, and the helpers the
// network providers share.

#include <tazu/auth/credentials_providers.h>

#include <tazu/common/environment.h>
#include <tazu/common/json.h>
#include <tazu/http/http.h>
#include <tazu/io/io.h>
#include <tazu/sdkutils/partitions_document.h>
#include <tazu/sdkutils/tazu_profile.h>

#include "provider_test_support.h"

#include <memory>

using namespace authtest;

namespace {

// Takes library set-up and clean-up from AuthTest; the name groups the tests below.
class ComposedProviders : public AuthTest {};

// Both clocks of the cached provider; the system clock starts at a round time in seconds.
struct TestClock {
    // Both values are in nanoseconds, shared by all tests in the process and not reset between
    // them. A test must therefore work out its times from the current reading and not from the
    // start values.
    static inline std::atomic<uint64_t> monotonic{1000};
    static inline std::atomic<uint64_t> system{1700000000ULL * 1000000000ULL};
    static int highRes(uint64_t *out) {
        *out = monotonic;
        return 0;
    }
    static int sys(uint64_t *out) {
        *out = system;
        return 0;
    }
    // Moves both clocks by the same amount, as real time would. The cached provider is given both
    // of them, so moving just one could leave an expiry and a refresh time in disagreement.
    static void advanceSeconds(uint64_t s) {
        monotonic += s * 1000000000ULL;
        system += s * 1000000000ULL;
    }
    // Expirations are given in whole seconds, hence the division, which drops any fraction.
    static uint64_t nowSeconds() { return system / 1000000000ULL; }
};

// Builds a cached provider that reads the test's clocks. It holds its own reference to source, so
// the test still has to release the one it has. A refreshMs of 0 sets no refresh time, which
// leaves the expiration alone to decide.
Provider cachedOver(tazu_credentials_provider *source, uint64_t refreshMs) {
    tazu_credentials_provider_cached_options options{};
    options.source = source;
    options.refresh_time_in_milliseconds = refreshMs;
    options.high_res_clock_fn = TestClock::highRes;
    options.system_clock_fn = TestClock::sys;
    return Provider(tazu_credentials_provider_new_cached(tazu_default_allocator(), &options));
}

// Each case calls twice with the clock moved in between. A cached answer shows as one source call
// and a callback that has already run; a new query shows as a second source call and a callback
// that waits until the source is answered.
TEST_F(ComposedProviders, CachedServesUntilFiveMinutesBeforeExpiration) {
    struct Case {
        const char *name;
        uint64_t expiresIn; // seconds after now; 0: never
        uint64_t refreshMs;
        uint64_t advance; // seconds before the second call
        bool requeried;
    };
    // The margin is 300 s. Credentials good for 600 s have 360 s left after 240 s and are served
    // from the cache, but 240 s left after 360 s and are fetched again; those good for 200 s start
    // inside the margin. A refresh time of 60000 ms still holds at 59 s and has passed at 61 s.
    const Case cases[] = {
        {"ten minutes, call after four", 600, 0, 240, false},
        {"ten minutes, call after six", 600, 0, 360, true},
        {"under five minutes requeries at once", 200, 0, 0, true},
        {"never expiring, no refresh time: for ever", 0, 0, 100000000, false},
        {"never expiring, refresh time passes", 0, 60000, 61, true},
        {"never expiring, refresh time not yet", 0, 60000, 59, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManualSource source;
        Provider cached = cachedOver(source.provider, c.refreshMs);
        // Taken relative to the current reading, because earlier cases have already moved the
        // shared clock, one of them by 100000000 s.
        uint64_t expiration = c.expiresIn == 0 ? TAZU_CREDENTIALS_NEVER_EXPIRES : TestClock::nowSeconds() + c.expiresIn;

        Answer first;
        ASSERT_EQ(tazu_credentials_provider_get_credentials(cached.get(), Answer::callback, &first), 0);
        // The source holds the request until this call, so the first callback can't have run
        // before it.
        source.answer("AKID1", expiration);
        ASSERT_EQ(first.count, 1);
        EXPECT_EQ(first.accessKeyId, "AKID1");

        TestClock::advanceSeconds(c.advance);
        Answer second;
        ASSERT_EQ(tazu_credentials_provider_get_credentials(cached.get(), Answer::callback, &second), 0);
        EXPECT_EQ(source.calls, c.requeried ? 2 : 1);
        if (c.requeried) {
            // The caller has to wait for the new credentials: the old ones are not handed out once
            // a new query is needed.
            EXPECT_EQ(second.count, 0);
            source.answer("AKID2", TAZU_CREDENTIALS_NEVER_EXPIRES);
            EXPECT_EQ(second.accessKeyId, "AKID2");
        }
        // Checked for both kinds of case: no caller is answered twice, whether from the cache or
        // by the source.
        EXPECT_EQ(second.count, 1);
        // Drops the test's own reference. The cached provider is destroyed afterwards, at the end
        // of the loop body, and keeps the source alive until then through its reference.
        tazu_credentials_provider_release(source.provider);
    }
}

// Ten calls arrive while the first query is still open. They must share that query, and its single
// answer must reach them in the order in which they called.
TEST_F(ComposedProviders, CachedCollapsesCallersIntoOneQueryAnsweredInOrder) {
    ManualSource source;
    Provider cached = cachedOver(source.provider, 0);
    std::vector<int> order;
    // Each caller has its own answer but writes its index to the one shared vector, which records
    // the order of the callbacks.
    struct Caller {
        std::vector<int> *order;
        int index;
        Answer answer;
    };
    // Held by pointer because the address of each caller is passed on as user data. Stored by
    // value, the callers would move when the vector grows and the waiting callbacks would point at
    // freed memory.
    std::vector<std::unique_ptr<Caller>> callers;
    for (int i = 0; i < 10; ++i) {
        callers.push_back(std::make_unique<Caller>());
        callers.back()->order = &order;
        callers.back()->index = i;
        ASSERT_EQ(
            tazu_credentials_provider_get_credentials(
                cached.get(),
                [](tazu_credentials *c, int e, void *ud) {
                    auto *caller = static_cast<Caller *>(ud);
                    caller->order->push_back(caller->index);
                    Answer::callback(c, e, &caller->answer);
                },
                callers.back().get()),
            0);
    }
    // Still one query after ten calls; none of them has been answered yet.
    EXPECT_EQ(source.calls, 1);
    source.answer("AKID", TAZU_CREDENTIALS_NEVER_EXPIRES);
    // An assertion that ends the test, since the loop below indexes order up to 9 and would read
    // past the end of a shorter vector.
    ASSERT_EQ(order.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(callers[i]->answer.count, 1);
        EXPECT_EQ(callers[i]->answer.accessKeyId, "AKID");
    }
    tazu_credentials_provider_release(source.provider);
}

// Goes through three calls on one cached provider: the source fails later, refuses at once, then
// succeeds. The count of source calls rises from 1 to 3, which shows that neither failure was kept
// as an answer.
TEST_F(ComposedProviders, CachedAnswersEveryCallerWhenTheSourceFailsOrRefuses) {
    ManualSource source;
    Provider cached = cachedOver(source.provider, 0);

    // A failed refresh keeps nothing: the next call queries again.
    Answer failed;
    tazu_credentials_provider_get_credentials(cached.get(), Answer::callback, &failed);
    source.answer("", 0, TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE);
    EXPECT_EQ(failed.count, 1);
    EXPECT_EQ(failed.error, TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE);

    // A source that refuses at once (-1) answers its caller with the raised error, and parks nobody for ever.
    source.refuseWith = TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH;
    Answer refused;
    // The call itself returns 0 although the source refused: the error goes through the callback,
    // and the caller hears of it once and not twice.
    EXPECT_EQ(tazu_credentials_provider_get_credentials(cached.get(), Answer::callback, &refused), 0);
    EXPECT_EQ(refused.count, 1);
    EXPECT_EQ(refused.error, TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH);
    // The refused attempt is counted too, so this is the failed query plus the refused one.
    EXPECT_EQ(source.calls, 2);

    source.refuseWith = 0;
    Answer later;
    tazu_credentials_provider_get_credentials(cached.get(), Answer::callback, &later);
    EXPECT_EQ(source.calls, 3);
    source.answer("AKID", TAZU_CREDENTIALS_NEVER_EXPIRES);
    EXPECT_EQ(later.count, 1);
    EXPECT_TRUE(later.ok());
    // The cached provider goes first while the test still has its reference, which separates the
    // two releases: the source shuts down at the second and not before.
    cached.reset();
    EXPECT_EQ(source.shutdowns, 0); // the test still holds the source
    tazu_credentials_provider_release(source.provider);
    EXPECT_EQ(source.shutdowns, 1);
}

// The members are answered by hand one after another, and each must have been asked by the time
// its turn comes. Answers are keyed by member index, so the access key tells which member supplied
// the credentials.
TEST_F(ComposedProviders, ChainAsksMembersInOrderAndAnswersOnce) {
    struct Case {
        const char *name;
        std::vector<int> refuse; // per member: 0 parks and is answered, else refuses at once with that error
        std::vector<bool> yields;
        int expectedError;
        std::string expectedKey;
    };
    // Two different codes, so that a case can tell the error of a member that refused from that of
    // one that failed after being asked.
    const int refused = TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH;
    const int failed = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    // In the fourth case members 0 and 1 fail with one code and member 2 then refuses with the
    // other, and the chain must report member 2's. In the third, members 0 and 1 refuse inside the
    // first call, so member 2 is already waiting when the loop below starts.
    const Case cases[] = {
        {"first two fail, third yields", {0, 0, 0}, {false, false, true}, 0, "AKID2"},
        {"all fail: the last error", {0, 0, 0}, {false, false, false}, failed, ""},
        {"members refusing at once are passed over", {refused, refused, 0}, {false, false, true}, 0, "AKID2"},
        {"the last refuses: its error", {0, 0, refused}, {false, false, false}, refused, ""},
        {"the first yields", {0, 0, 0}, {true, false, false}, 0, "AKID0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ManualSource>> members;
        // The options take a plain array of providers, so the raw pointers are collected here
        // while members keeps the objects alive.
        std::vector<tazu_credentials_provider *> pointers;
        for (size_t i = 0; i < 3; ++i) {
            members.push_back(std::make_unique<ManualSource>());
            members.back()->refuseWith = c.refuse[i];
            pointers.push_back(members.back()->provider);
        }
        tazu_credentials_provider_chain_options options{};
        options.providers = pointers.data();
        options.provider_count = pointers.size();
        Provider chain(tazu_credentials_provider_new_chain(tazu_default_allocator(), &options));
        ASSERT_NE(chain, nullptr);
        Answer answer;
        ASSERT_EQ(tazu_credentials_provider_get_credentials(chain.get(), Answer::callback, &answer), 0);
        // Stops as soon as the chain has answered. When member 0 yields, members 1 and 2 are not
        // answered, and the chain must finish without them.
        for (size_t i = 0; i < 3 && answer.count == 0; ++i) {
            if (c.refuse[i] != 0)
                continue;
            // Answering member i - 1 must have made the chain ask member i, as the chain gets no
            // other prompt from the test.
            ASSERT_EQ(members[i]->parkedCount(), 1u) << i;
            // Credentials are given an expiration of UINT64_MAX; a member that should not yield
            // reports the failed code instead.
            members[i]->answer(c.yields[i] ? "AKID" + std::to_string(i) : "", UINT64_MAX, c.yields[i] ? 0 : failed);
        }
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.error, c.expectedError);
        EXPECT_EQ(answer.accessKeyId, c.expectedKey);
        // The chain gives up its references first, then the test its own. A count of 1 shows that
        // the chain left no reference behind; a leaked one would keep the member from shutting
        // down.
        chain.reset();
        for (auto &m : members) {
            tazu_credentials_provider_release(m->provider);
            EXPECT_EQ(m->shutdowns, 1);
        }
    }

    // A chain without members can't be built, so the empty case is refused at creation and not at
    // the first query.
    tazu_credentials_provider_chain_options none{};
    EXPECT_EQ(tazu_credentials_provider_new_chain(tazu_default_allocator(), &none), nullptr);
}

// Covers the order of precedence as well as the single classes. Status 429 wins over a socket
// timeout and stays throttling, but a closed socket wins over status 403 and makes it transient.
// With neither a status nor an error the result is a server error.
TEST_F(ComposedProviders, RetryClassification) {
    struct Case {
        int status;
        int error;
        tazu_retry_error_type expected;
    };
    const Case cases[] = {
        {503, 0, TAZU_RETRY_ERROR_TYPE_SERVER_ERROR},
        {404, 0, TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR},
        {400, 0, TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR},
        {429, 0, TAZU_RETRY_ERROR_TYPE_THROTTLING},
        {0, TAZU_IO_SOCKET_TIMEOUT, TAZU_RETRY_ERROR_TYPE_TRANSIENT},
        {429, TAZU_IO_SOCKET_TIMEOUT, TAZU_RETRY_ERROR_TYPE_THROTTLING},
        {0, TAZU_ERROR_HTTP_SERVER_CLOSED, TAZU_RETRY_ERROR_TYPE_TRANSIENT},
        {0, 0, TAZU_RETRY_ERROR_TYPE_SERVER_ERROR},
        {403, TAZU_IO_SOCKET_CLOSED, TAZU_RETRY_ERROR_TYPE_TRANSIENT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tazu_credentials_provider_compute_retry_error_type(c.status, c.error), c.expected)
            << c.status << " " << c.error;
}

// Every case runs through the same parser with one of five option sets, and the outcome is either
// credentials with a given expiration or a single error code.
TEST_F(ComposedProviders, JsonCredentialsDocuments) {
    tazu_parse_credentials_from_json_doc_options iso{};
    iso.access_key_id_name = "AccessKeyId";
    iso.secret_access_key_name = "SecretAccessKey";
    iso.token_name = "Token";
    iso.expiration_name = "Expiration";
    iso.account_id_name = "AccountId";
    iso.expiration_format = TAZU_PCEF_STRING_ISO_8601_DATE;
    // Each variant starts as a copy of iso and changes only what it tests, so the member names are
    // the same in all of them.
    auto epoch = iso;
    epoch.expiration_format = TAZU_PCEF_NUMBER_UNIX_EPOCH;
    auto millis = iso;
    millis.expiration_format = TAZU_PCEF_NUMBER_UNIX_EPOCH_MS;
    auto required = iso;
    required.token_required = true;
    required.expiration_required = true;
    auto nested = iso;
    nested.top_level_object_name = "Credentials";

    // The two required members without braces, so that a case can add more members after them or
    // wrap them in a nested object.
    const char *keys = R"("AccessKeyId":"AK","SecretAccessKey":"SK")";
    struct Case {
        const char *name;
        const tazu_parse_credentials_from_json_doc_options *options;
        std::string doc;
        bool ok;
        // Compared only when ok is true; the failing cases put 0 here.
        uint64_t expiration;
    };
    // An expiration that can't be used is tolerated unless it is required, and then reads as
    // UINT64_MAX, which means no expiry. That covers a negative epoch and 1e30, which is far above
    // the 64-bit limit of about 1.8e19. Milliseconds are divided with the remainder dropped:
    // 1700000000999 becomes 1700000000.
    const Case cases[] = {
        {"iso date", &iso, std::string("{") + keys + R"(,"Expiration":"2020-01-02T03:04:05Z"})", true, 1577934245},
        {"empty expiration never expires", &iso, std::string("{") + keys + R"(,"Expiration":""})", true, UINT64_MAX},
        {"no expiration", &iso, std::string("{") + keys + "}", true, UINT64_MAX},
        {"bad date, not required", &iso, std::string("{") + keys + R"(,"Expiration":"soon"})", true, UINT64_MAX},
        {"epoch seconds", &epoch, std::string("{") + keys + R"(,"Expiration":1700000000})", true, 1700000000},
        {"epoch milliseconds divide",
         &millis,
         std::string("{") + keys + R"(,"Expiration":1700000000999})",
         true,
         1700000000},
        {"negative epoch refused", &epoch, std::string("{") + keys + R"(,"Expiration":-5})", true, UINT64_MAX},
        {"epoch past 64 bits refused", &epoch, std::string("{") + keys + R"(,"Expiration":1e30})", true, UINT64_MAX},
        {"bad date, required", &required, std::string("{") + keys + R"(,"Token":"T","Expiration":"x"})", false, 0},
        {"a date before 1970 refused, as a negative epoch is",
         &iso,
         std::string("{") + keys + R"(,"Expiration":"1015-01-01T00:00:00Z"})",
         true,
         UINT64_MAX},
        {"a date before 1970, required",
         &required,
         std::string("{") + keys + R"(,"Token":"T","Expiration":"1969-12-31T23:59:59Z"})",
         false,
         0},
        {"required token missing",
         &required,
         std::string("{") + keys + R"(,"Expiration":"2020-01-02T03:04:05Z"})",
         false,
         0},
        {"empty key", &iso, R"({"AccessKeyId":"","SecretAccessKey":"SK"})", false, 0},
        {"key not a string", &iso, R"({"AccessKeyId":5,"SecretAccessKey":"SK"})", false, 0},
        {"not json", &iso, "<html>oops</html>", false, 0},
        {"nested", &nested, std::string(R"({"Credentials":{)") + keys + "}}", true, UINT64_MAX},
        {"nested missing", &nested, std::string("{") + keys + "}", false, 0},
        {"member names ignore case", &iso, R"({"accesskeyid":"AK","SECRETACCESSKEY":"SK"})", true, UINT64_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the error of an earlier case; otherwise a parser that failed without raising
        // anything could still pass the check on the last error.
        tazu_reset_error();
        Credentials credentials(
            tazu_parse_credentials_from_json_document(tazu_default_allocator(), cursor(c.doc), c.options));
        // Has to end the test on a mismatch, since the branch for ok reads from the credentials.
        ASSERT_EQ(credentials != nullptr, c.ok);
        if (c.ok) {
            EXPECT_EQ(str(tazu_credentials_get_access_key_id(credentials.get())), "AK");
            EXPECT_EQ(tazu_credentials_get_expiration_timepoint_seconds(credentials.get()), c.expiration);
        } else {
            // Broken JSON, a missing member and a member of the wrong type all give this one
            // error.
            EXPECT_EQ(tazu_last_error(), TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
        }
    }
}

// Sets environment variables for one scope. They belong to the whole process, so one left behind
// would change what later tests resolve. The destructor unsets the names and does not bring back
// values from before.
struct EnvGuard {
    std::vector<std::string> names;
    void set(const std::string &name, const std::string &value) {
        names.push_back(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~EnvGuard() {
        for (auto &n : names)
            ::unsetenv(n.c_str());
    }
};

// Takes endpoints from the region, from every partition in the built-in document, from environment
// overrides and from a config file, in that order. The region part comes before any override is
// set, since an override would replace the host that it checks.
TEST_F(ComposedProviders, EndpointsFromRegionsAndOverrides) {
    tazu_allocator *a = tazu_default_allocator();
    // Makes library strings that free themselves at the end of the scope. A null text gives a null
    // pointer, which stands for an argument that is absent.
    auto s = [&](const char *text) {
        return std::unique_ptr<tazu_string, sdkutilstest::StringDeleter>(
            text == nullptr ? nullptr : tazu_string_new_from_c_str(a, text));
    };
    // The upper-case form matches the ending of the service's environment variable further down;
    // host names and the services section use the lower-case form.
    auto prefix = s("tokra");
    auto id = s("TOKRA");
    auto name = s("tokra");
    struct Case {
        const char *region;
        const char *host;
    };
    // The start of the region name selects the DNS suffix, so a second region of the same
    // partition gets the same one. A region that matches no partition falls back to the suffix
    // that us-east-1 has.
    const Case regions[] = {
        {"us-east-1", "tokra.us-east-1.tazucloud.com"},
        {"cn-north-1", "tokra.cn-north-1.tazucloud.com.cn"},
        {"us-isob-east-1", "tokra.us-isob-east-1.sc2s.sgov.gov"},
        {"us-iso-east-1", "tokra.us-iso-east-1.c2s.ic.gov"},
        {"eusc-de-east-1", "tokra.eusc-de-east-1.tazucloud.eu"},
        {"eusc-de-west-2", "tokra.eusc-de-west-2.tazucloud.eu"},
        {"eu-isoe-west-1", "tokra.eu-isoe-west-1.cloud.adc-e.uk"},
        {"us-isof-south-1", "tokra.us-isof-south-1.csp.hci.ic.gov"},
        {"us-gov-west-1", "tokra.us-gov-west-1.tazucloud.com"},
        {"no-such-place", "tokra.no-such-place.tazucloud.com"},
    };
    for (const auto &c : regions) {
        auto region = s(c.region);
        tazu_credentials_endpoint endpoint{};
        ASSERT_EQ(
            tazu_credentials_provider_resolve_endpoint(
                a, &endpoint, region.get(), prefix.get(), id.get(), name.get(), nullptr, nullptr),
            0);
        EXPECT_EQ(str(endpoint.host), c.host);
        // Without an override the endpoint is HTTPS on its standard port.
        EXPECT_EQ(endpoint.port, 443u);
        EXPECT_TRUE(endpoint.use_tls);
        tazu_credentials_endpoint_clean_up(&endpoint);
    }
    // Every partition of the document: its implicit global region's host ends in its DNS suffix.
    const tazu_byte_cursor text = tazu_byte_cursor_from_c_str(TAZU_PARTITIONS_DOCUMENT);
    tazu_json_value *document = tazu_json_value_new_from_string(a, text);
    ASSERT_NE(document, nullptr);
    const tazu_json_value *partitions = tazu_json_value_get_from_object_c_str(document, "partitions");
    ASSERT_NE(partitions, nullptr);
    // Pins the number of partitions. Without it an empty array would skip the loop and the test
    // would pass without checking anything.
    ASSERT_EQ(tazu_json_get_array_size(partitions), 8u);
    for (size_t i = 0; i < tazu_json_get_array_size(partitions); ++i) {
        const tazu_json_value *outputs =
            tazu_json_value_get_from_object_c_str(tazu_json_get_array_element(partitions, i), "outputs");
        tazu_byte_cursor implicit{};
        tazu_byte_cursor suffix{};
        ASSERT_EQ(
            tazu_json_value_get_string(
                tazu_json_value_get_from_object_c_str(outputs, "implicitGlobalRegion"), &implicit),
            0);
        ASSERT_EQ(tazu_json_value_get_string(tazu_json_value_get_from_object_c_str(outputs, "dnsSuffix"), &suffix), 0);
        // The cursor has a length but no promise of a terminator, and the helper needs a C string,
        // so the text is copied first.
        const std::string region(reinterpret_cast<const char *>(implicit.ptr), implicit.len);
        SCOPED_TRACE(region);
        auto regionString = s(region.c_str());
        tazu_credentials_endpoint endpoint{};
        ASSERT_EQ(
            tazu_credentials_provider_resolve_endpoint(
                a, &endpoint, regionString.get(), prefix.get(), id.get(), name.get(), nullptr, nullptr),
            0);
        // The expected host is put together from the document itself, so a changed suffix in the
        // document needs no change here, while a resolver that does not follow it fails.
        EXPECT_EQ(
            str(endpoint.host),
            "tokra." + region + "." + std::string(reinterpret_cast<const char *>(suffix.ptr), suffix.len));
        tazu_credentials_endpoint_clean_up(&endpoint);
    }
    // Destroyed after the loop, because implicit and suffix point into the document.
    tazu_json_value_destroy(document);

    tazu_credentials_endpoint none{};
    // With no region, no override and no profile there is nothing to build a host from.
    EXPECT_NE(
        tazu_credentials_provider_resolve_endpoint(
            a, &none, nullptr, prefix.get(), id.get(), name.get(), nullptr, nullptr),
        0);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    // Overrides are URLs: their scheme, host and port are used, the service's own variable first.
    {
        // The guard's block ends with the override removed, so the next block starts without it.
        EnvGuard env;
        env.set("TAZU_ENDPOINT_URL", "https://general.example:8443");
        env.set("TAZU_ENDPOINT_URL_TOKRA", "http://localhost:8080/");
        tazu_credentials_endpoint endpoint{};
        // Passes no region, which was an error just above: an override is enough by itself. Both
        // variables are set, and port 8080 rather than 8443 shows that the service's own one was
        // chosen.
        ASSERT_EQ(
            tazu_credentials_provider_resolve_endpoint(
                a, &endpoint, nullptr, prefix.get(), id.get(), name.get(), nullptr, nullptr),
            0);
        EXPECT_EQ(str(endpoint.host), "localhost");
        EXPECT_EQ(endpoint.port, 8080u);
        // The scheme of the override decides on TLS, so a plain http URL switches it off.
        EXPECT_FALSE(endpoint.use_tls);
        tazu_credentials_endpoint_clean_up(&endpoint);
    }
    {
        EnvGuard env;
        env.set("TAZU_ENDPOINT_URL", "https://general.example");
        tazu_string *host = nullptr;
        // This variant returns the host alone, without scheme or port, as a string that the caller
        // has to destroy.
        ASSERT_EQ(
            tazu_credentials_provider_construct_endpoint(
                a, &host, nullptr, prefix.get(), id.get(), name.get(), nullptr, nullptr),
            0);
        EXPECT_EQ(str(host), "general.example");
        tazu_string_destroy(host);
    }
    // From the config file: the services section, else the profile's own "endpoint_url".
    const char *config = "[profile withservices]\nservices = mine\n"
                         "[services mine]\ntokra =\n  endpoint_url = https://sts.local:9443\n"
                         "[profile plain]\nendpoint_url = https://plain.local\n";
    // The buffer refers to the literal and owns no memory, so there is no clean-up for it.
    tazu_byte_buf buffer = tazu_byte_buf_from_c_str(config);
    tazu_profile_collection *collection =
        tazu_profile_collection_new_from_buffer(a, &buffer, TAZU_PROFILE_SOURCE_CONFIG);
    ASSERT_NE(collection, nullptr);
    struct ProfileCase {
        const char *profile;
        const char *host;
        uint32_t port;
    };
    // The type is written out in each element because a range-based for can't deduce it from bare
    // braces. The plain profile names no port and gets 443 from its https scheme.
    for (const auto &c : {ProfileCase{"withservices", "sts.local", 9443}, ProfileCase{"plain", "plain.local", 443}}) {
        auto profileName = s(c.profile);
        // The profile belongs to the collection, which is therefore released only after the loop.
        const tazu_profile *profile = tazu_profile_collection_get_profile(collection, profileName.get());
        ASSERT_NE(profile, nullptr);
        tazu_credentials_endpoint endpoint{};
        // Again without a region, so a host can come only from the profile. The environment
        // overrides were removed when their guards went out of scope.
        ASSERT_EQ(
            tazu_credentials_provider_resolve_endpoint(
                a, &endpoint, nullptr, prefix.get(), id.get(), name.get(), collection, profile),
            0);
        EXPECT_EQ(str(endpoint.host), c.host);
        EXPECT_EQ(endpoint.port, c.port);
        tazu_credentials_endpoint_clean_up(&endpoint);
    }
    tazu_profile_collection_release(collection);
}

TEST_F(ComposedProviders, AccountIdAndRegion) {
    // The account id is the fifth field between colons.
    EXPECT_EQ(
        str(tazu_parse_account_id_from_zerna(cursor("zerna:tazu:tokra::123456789012:assumed-role/r/s"))),
        "123456789012");
    // With four fields there is no account id, and the result is an empty cursor and not some
    // other field.
    EXPECT_EQ(tazu_parse_account_id_from_zerna(cursor("zerna:tazu:tokra:us-east-1")).len, 0u);

    EnvGuard env;
    env.set("TAZU_REGION", "");
    env.set("TAZU_DEFAULT_REGION", "eu-west-1");
    // The resolved string is a new one that the caller owns, hence the deleter.
    std::unique_ptr<tazu_string, sdkutilstest::StringDeleter> region(
        tazu_credentials_provider_resolve_region_from_env(tazu_default_allocator()));
    EXPECT_EQ(str(region.get()), "eu-west-1");
}

} // namespace
