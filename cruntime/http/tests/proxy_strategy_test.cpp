// Proxy strategies and their negotiators driven directly, the checks of proxy settings, configurations and the
// absolute-URI rewriting of forwarded requests.
#include "http_test_support.h"

#include "private/proxy_impl.h"

#include <tazu/common/string.h>
#include <tazu/http/connection.h>
#include <tazu/http/proxy.h>
#include <tazu/http/request_response.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#include <memory>
#include <optional>
#include <string>

namespace httptest::proxystrategy {

using httptest::cursor;
using httptest::str;

// Ends the test's hold on a strategy through the library's release call. unique_ptr skips the
// deleter for null, so a constructor that failed needs no special handling.
struct StrategyDeleter {
    void operator()(tazu_http_proxy_strategy *s) const { tazu_http_proxy_strategy_release(s); }
};
struct NegotiatorDeleter {
    void operator()(tazu_http_proxy_negotiator *n) const { tazu_http_proxy_negotiator_release(n); }
};
using Strategy = std::unique_ptr<tazu_http_proxy_strategy, StrategyDeleter>;
using Negotiator = std::unique_ptr<tazu_http_proxy_negotiator, NegotiatorDeleter>;

// One CONNECT passed through a negotiator: forwarded with its Proxy-Authorization (if any), or failed with an error.
struct Verdict {
    // Set by onForward, while onError sets the error below. If forwarded is false and error is 0,
    // neither callback ran before connect() returned.
    bool forwarded = false;
    int error = 0;
    std::optional<std::string> authorization;
};

// Plays the part of the connection that would carry a tunnel. connect() puts one CONNECT through
// the negotiator and answer() feeds back the proxy's headers and status, so a test can step
// through a whole negotiation without a socket. The order of these calls is what the tests
// exercise, because the negotiator keeps its state from one call to the next.
class ProxyNegotiation : public httptest::HttpLibrary {
protected:
    static void onError(tazu_http_message *, int error, void *ud) { static_cast<Verdict *>(ud)->error = error; }
    static void onForward(tazu_http_message *, void *ud) { static_cast<Verdict *>(ud)->forwarded = true; }

    // Stops at the first match. The optional keeps a missing header apart from one that is present
    // with an empty value.
    static std::optional<std::string> authorization(tazu_http_message *message) {
        tazu_http_header header;
        for (size_t i = 0; i < tazu_http_message_get_header_count(message); ++i) {
            tazu_http_message_get_header(message, &header, i);
            if (tazu_http_header_name_eq(header.name, cursor("Proxy-Authorization")))
                return str(header.value);
        }
        return std::nullopt;
    }

    // Runs one attempt with a fresh request each time, so a header from an earlier attempt cannot
    // leak into the next verdict. The callbacks receive the address of a local Verdict, so this
    // helper fits only transforms that call back before they return.
    static Verdict connect(tazu_http_proxy_negotiator *negotiator) {
        Verdict verdict;
        tazu_http_message *request = tazu_http_message_new_request(tazu_default_allocator());
        tazu_http_message_set_request_method(request, cursor("CONNECT"));
        tazu_http_message_set_request_path(request, cursor("h:443"));
        negotiator->strategy_vtable.tunnelling_vtable->connect_request_transform(
            negotiator, request, onError, onForward, &verdict);
        // Copied into a std::string before the release, because the header's cursor may point into
        // the request's own storage.
        verdict.authorization = authorization(request);
        tazu_http_message_release(request);
        return verdict;
    }

    // Delivers the headers before the status, so a negotiator already holds the challenge when it
    // learns of the 407. Either callback may be null in the vtable and is then skipped. Without a
    // challenge no header block is delivered at all, only the status.
    static void answer(tazu_http_proxy_negotiator *negotiator, int status, const char *challenge = nullptr) {
        const auto *vtable = negotiator->strategy_vtable.tunnelling_vtable;
        if (challenge != nullptr && vtable->on_incoming_headers_callback != nullptr) {
            // The three headers test how the challenge is picked: an unrelated one, then the
            // challenge under a lower-case name, then a second Proxy-Authenticate. A negotiator
            // that compared names by case, or that kept the last match, would end up with "Basic
            // realm=x".
            tazu_http_header headers[] = {
                {cursor("Content-Length"), cursor("0"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
                {cursor("proxy-authenticate"), cursor(challenge), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
                {cursor("Proxy-Authenticate"), cursor("Basic realm=x"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE},
            };
            vtable->on_incoming_headers_callback(negotiator, TAZU_HTTP_HEADER_BLOCK_MAIN, headers, 3);
        }
        if (vtable->on_status_callback != nullptr)
            vtable->on_status_callback(negotiator, status);
    }

    static Negotiator negotiatorFor(const Strategy &strategy) {
        return Negotiator(tazu_http_proxy_strategy_create_negotiator(strategy.get(), tazu_default_allocator()));
    }

    // Token callbacks: |token| empty means none, with |error|.
    struct TokenSource {
        explicit TokenSource(std::string t, int e = 0) : token(std::move(t)), error(e) {}
        std::string token;
        int error = 0;
        std::string challengeSeen;
        int calls = 0;
    };
    // Counts every request, even one that yields no token, so a test can tell whether a refused
    // attempt still asked for credentials. The new string is not kept here, so whoever called the
    // callback has to destroy it.
    static tazu_string *getToken(void *ud, int *outError) {
        auto *self = static_cast<TokenSource *>(ud);
        self->calls++;
        *outError = self->error;
        return self->token.empty() ? nullptr
                                   : tazu_string_new_from_c_str(tazu_default_allocator(), self->token.c_str());
    }
    // Records the whole header value and then shares getToken, so calls counts both kinds of
    // request when one source serves both callbacks.
    static tazu_string *getChallengeToken(void *ud, const tazu_byte_cursor *challenge, int *outError) {
        auto *self = static_cast<TokenSource *>(ud);
        self->challengeSeen = str(*challenge);
        return getToken(ud, outError);
    }
};

TEST_F(ProxyNegotiation, BasicAuthDecoratesForwardedRequestsAndTheFirstConnectOnly) {
    tazu_http_proxy_strategy_basic_auth_options options{TAZU_HPCT_HTTP_FORWARD, cursor("alice"), cursor("s3cret")};
    Strategy forward(tazu_http_proxy_strategy_new_basic_auth(tazu_default_allocator(), &options));
    ASSERT_NE(forward, nullptr);
    Negotiator n = negotiatorFor(forward);
    tazu_http_message *request = tazu_http_message_new_request(tazu_default_allocator());
    // Forwarding has no callbacks: the transform changes the request in place and reports through
    // its return value, so this half needs no Verdict.
    ASSERT_EQ(n->strategy_vtable.forwarding_vtable->forward_request_transform(n.get(), request), 0);
    // base64("alice:s3cret"), RFC 7617's form.
    EXPECT_EQ(authorization(request), "Basic YWxpY2U6czNjcmV0");
    tazu_http_message_release(request);

    // Only the type changes between the two halves. It selects the tunnelling vtable, which is why
    // connect() can drive the second negotiator.
    options.proxy_connection_type = TAZU_HPCT_HTTP_TUNNEL;
    Strategy tunnel(tazu_http_proxy_strategy_new_basic_auth(tazu_default_allocator(), &options));
    Negotiator t = negotiatorFor(tunnel);
    Verdict first = connect(t.get());
    EXPECT_TRUE(first.forwarded);
    EXPECT_EQ(first.authorization, "Basic YWxpY2U6czNjcmV0");
    // Basic credentials would be the same on a second try, so the 407 ends the negotiation: the
    // next CONNECT fails without being forwarded and the directive is STOP.
    answer(t.get(), 407);
    Verdict second = connect(t.get());
    EXPECT_FALSE(second.forwarded);
    EXPECT_EQ(second.error, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED);
    EXPECT_EQ(tazu_http_proxy_negotiator_get_retry_directive(t.get()), TAZU_HPNRD_STOP);
}

TEST_F(ProxyNegotiation, IdentityStrategiesPassOnceAndAdaptiveWithoutOptionsIsTheSame) {
    // Zeroed options name neither Kerberos nor NTLM. What remains must act like the plain one-time
    // identity, so both strategies go through the same loop: a bare CONNECT is forwarded, a 407
    // gives STOP, and a second CONNECT fails.
    tazu_http_proxy_strategy_tunneling_adaptive_options none{};
    Strategy strategies[] = {
        Strategy(tazu_http_proxy_strategy_new_tunneling_one_time_identity(tazu_default_allocator())),
        Strategy(tazu_http_proxy_strategy_new_tunneling_adaptive(tazu_default_allocator(), &none)),
    };
    for (const auto &strategy : strategies) {
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->proxy_connection_type, TAZU_HPCT_HTTP_TUNNEL);
        Negotiator n = negotiatorFor(strategy);
        Verdict first = connect(n.get());
        EXPECT_TRUE(first.forwarded);
        EXPECT_FALSE(first.authorization.has_value());
        answer(n.get(), 407);
        EXPECT_EQ(tazu_http_proxy_negotiator_get_retry_directive(n.get()), TAZU_HPNRD_STOP);
        Verdict second = connect(n.get());
        EXPECT_FALSE(second.forwarded);
        EXPECT_EQ(second.error, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED);
    }
    Strategy forwarding(tazu_http_proxy_strategy_new_forwarding_identity(tazu_default_allocator()));
    EXPECT_EQ(forwarding->proxy_connection_type, TAZU_HPCT_HTTP_FORWARD);
}

TEST_F(ProxyNegotiation, KerberosAndNtlmCredentialPlaceTheCallersToken) {
    struct Case {
        const char *name;
        bool ntlm;
        std::string token;
        // What the callback writes to its error out-parameter. The last row leaves it at 0 while
        // returning no token; the negotiator must still fail then, and reports TAZU_ERROR_UNKNOWN
        // rather than a 0 that would read as success.
        int error;
        std::optional<std::string> wantHeader;
        // Zero means that the CONNECT is expected to be forwarded, and the loop branches on this
        // value.
        int wantError;
    } cases[] = {
        {"kerberos token", false, "tok", 0, "Negotiate tok", 0},
        {"ntlm token", true, "tok", 0, "NTLM tok", 0},
        {"no token, callback's error",
         false,
         "",
         TAZU_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE,
         {},
         TAZU_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE},
        {"no token, no error", true, "", 0, {}, TAZU_ERROR_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TokenSource source{c.token, c.error};
        Strategy strategy;
        if (c.ntlm) {
            // The credential strategy sends its token before any challenge has arrived, so the
            // challenge callback in the second slot stays null. The options struct dies at the end
            // of this branch while source lives on, so the strategy must keep the callback and the
            // user pointer, not the address of the struct.
            tazu_http_proxy_strategy_tunneling_ntlm_options options{getToken, nullptr, &source};
            strategy.reset(tazu_http_proxy_strategy_new_tunneling_ntlm_credential(tazu_default_allocator(), &options));
        } else {
            tazu_http_proxy_strategy_tunneling_kerberos_options options{getToken, &source};
            strategy.reset(tazu_http_proxy_strategy_new_tunneling_kerberos(tazu_default_allocator(), &options));
        }
        ASSERT_NE(strategy, nullptr);
        Negotiator n = negotiatorFor(strategy);
        Verdict first = connect(n.get());
        EXPECT_EQ(first.forwarded, c.wantError == 0);
        EXPECT_EQ(first.error, c.wantError);
        // A CONNECT that was not forwarded never got to a proxy, so the 200 is fed back only after
        // a success.
        if (c.wantError == 0) {
            EXPECT_EQ(first.authorization, c.wantHeader);
            answer(n.get(), 200);
        }
        // Once the one attempt is spent: failed after a failure, refused as out of order after a success.
        Verdict again = connect(n.get());
        int wantAgain = c.wantError == 0 ? int(TAZU_ERROR_INVALID_STATE) : int(TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED);
        EXPECT_EQ(again.error, wantAgain);
        // The second connect() must be refused before the token callback runs. The count therefore
        // stays at 1 in every row, whether the first attempt succeeded or failed.
        EXPECT_EQ(source.calls, 1);
    }
}

TEST_F(ProxyNegotiation, NtlmAnswersTheLatestChallengeOnTheSameConnection) {
    TokenSource source{"response"};
    // The reverse of the credential case: the first slot is null and only the challenge callback
    // is set, because this strategy has nothing to send until the proxy has challenged it.
    tazu_http_proxy_strategy_tunneling_ntlm_options options{nullptr, getChallengeToken, &source};
    Strategy strategy(tazu_http_proxy_strategy_new_tunneling_ntlm(tazu_default_allocator(), &options));
    ASSERT_NE(strategy, nullptr);

    // With no challenge seen yet there is nothing to answer, so the attempt fails. It gets a
    // negotiator of its own, so that its spent attempt does not affect the one below, though both
    // come from the same strategy.
    Negotiator early = negotiatorFor(strategy);
    EXPECT_EQ(connect(early.get()).error, TAZU_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING);

    Negotiator n = negotiatorFor(strategy);
    // Two answers arrive with no CONNECT between them, so the second challenge must replace "NTLM
    // old". Each batch also ends with a Basic challenge, which must not win over the NTLM one
    // before it.
    answer(n.get(), 407, "NTLM old");
    answer(n.get(), 407, "NTLM TlRMTVNTUAACAAAA");
    // NTLM authenticates a connection rather than a single request, so the response has to follow
    // on the connection that carried the challenge.
    EXPECT_EQ(tazu_http_proxy_negotiator_get_retry_directive(n.get()), TAZU_HPNRD_CURRENT_CONNECTION);
    Verdict verdict = connect(n.get());
    EXPECT_TRUE(verdict.forwarded);
    // The callback sees the full header value, scheme included, but returns the bare token
    // "response"; the negotiator puts "NTLM " in front of it.
    EXPECT_EQ(source.challengeSeen, "NTLM TlRMTVNTUAACAAAA") << "the first Proxy-Authenticate of the last batch";
    EXPECT_EQ(verdict.authorization, "NTLM response");
}

TEST_F(ProxyNegotiation, SequenceHandsEachConnectToTheNextMember) {
    TokenSource kerberos{"krb"};
    TokenSource ntlm{"ntlm-response"};
    tazu_http_proxy_strategy_tunneling_kerberos_options kerberosOptions{getToken, &kerberos};
    // Both callbacks are set because the adaptive strategy uses NTLM twice: first as a credential
    // through getToken, then as a reply to a challenge through getChallengeToken.
    tazu_http_proxy_strategy_tunneling_ntlm_options ntlmOptions{getToken, getChallengeToken, &ntlm};
    tazu_http_proxy_strategy_tunneling_adaptive_options options{&kerberosOptions, &ntlmOptions};
    Strategy adaptive(tazu_http_proxy_strategy_new_tunneling_adaptive(tazu_default_allocator(), &options));
    ASSERT_NE(adaptive, nullptr);
    Negotiator n = negotiatorFor(adaptive);

    // One row is a CONNECT and the 407 that answers it: the header expected on the request, the
    // challenge sent back and the directive that must follow. The directive depends on the member
    // that comes next. After the third row that is the NTLM response, which needs the same
    // connection, and after the fourth no member is left, so the answer is STOP.
    struct Step {
        std::optional<std::string> header;
        const char *challenge;
        enum tazu_http_proxy_negotiation_retry_directive after;
    } steps[] = {
        {std::nullopt, nullptr, TAZU_HPNRD_NEW_CONNECTION}, // one-time identity
        {"Negotiate krb", nullptr, TAZU_HPNRD_NEW_CONNECTION},
        {"NTLM ntlm-response", "NTLM challenge", TAZU_HPNRD_CURRENT_CONNECTION}, // credential; NTLM comes next
        {"NTLM ntlm-response", nullptr, TAZU_HPNRD_STOP},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        Verdict verdict = connect(n.get());
        EXPECT_TRUE(verdict.forwarded);
        EXPECT_EQ(verdict.authorization, steps[i].header);
        // The 407 must be fed in before the directive is read, since the directive describes what
        // to do after that answer.
        answer(n.get(), 407, steps[i].challenge);
        EXPECT_EQ(tazu_http_proxy_negotiator_get_retry_directive(n.get()), steps[i].after);
    }
    // The last two rows expect the same header, so the recorded challenge is what shows that the
    // final token came through getChallengeToken.
    EXPECT_EQ(ntlm.challengeSeen, "NTLM challenge");
    EXPECT_EQ(connect(n.get()).error, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED) << "no member left";

    // A member that fails while others remain reports that the negotiation may go on.
    TokenSource failing{"", TAZU_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE};
    tazu_http_proxy_strategy_tunneling_kerberos_options failingOptions{getToken, &failing};
    Strategy members[] = {
        Strategy(tazu_http_proxy_strategy_new_tunneling_kerberos(tazu_default_allocator(), &failingOptions)),
        Strategy(tazu_http_proxy_strategy_new_tunneling_one_time_identity(tazu_default_allocator())),
    };
    // The sequence is given plain pointers while members keeps its own hold on the strategies. As
    // members is declared first, it is destroyed after both the sequence and its negotiator.
    tazu_http_proxy_strategy *raw[] = {members[0].get(), members[1].get()};
    tazu_http_proxy_strategy_tunneling_sequence_options sequenceOptions{raw, 2};
    Strategy sequence(tazu_http_proxy_strategy_new_tunneling_sequence(tazu_default_allocator(), &sequenceOptions));
    Negotiator s = negotiatorFor(sequence);
    // Alone, a Kerberos strategy reports the callback's own error, but here the sequence reports
    // the retryable one because the identity member is still to come. The next connect() goes
    // straight to that member, with no answer() in between.
    EXPECT_EQ(connect(s.get()).error, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE);
    EXPECT_TRUE(connect(s.get()).forwarded);
}

TEST_F(ProxyNegotiation, ConstructorsRefuseMissingArguments) {
    tazu_http_proxy_strategy_tunneling_kerberos_options noToken{};
    tazu_http_proxy_strategy_tunneling_ntlm_options noCallbacks{};
    tazu_http_proxy_strategy_basic_auth_options legacy{TAZU_HPCT_HTTP_LEGACY, cursor("u"), cursor("p")};
    // All the constructors run while the array is being filled, so a failure is known only by its
    // index in the trace: 4, for example, is Kerberos without a token callback.
    tazu_http_proxy_strategy *made[] = {
        tazu_http_proxy_strategy_new_basic_auth(nullptr, &legacy),
        tazu_http_proxy_strategy_new_basic_auth(tazu_default_allocator(), nullptr),
        tazu_http_proxy_strategy_new_tunneling_one_time_identity(nullptr),
        tazu_http_proxy_strategy_new_forwarding_identity(nullptr),
        tazu_http_proxy_strategy_new_tunneling_kerberos(tazu_default_allocator(), &noToken),
        tazu_http_proxy_strategy_new_tunneling_ntlm(tazu_default_allocator(), &noCallbacks),
        tazu_http_proxy_strategy_new_tunneling_ntlm_credential(tazu_default_allocator(), &noCallbacks),
        tazu_http_proxy_strategy_new_tunneling_sequence(tazu_default_allocator(), nullptr),
    };
    for (size_t i = 0; i < std::size(made); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i], nullptr);
    }
    EXPECT_EQ(tazu_http_proxy_strategy_create_negotiator(nullptr, tazu_default_allocator()), nullptr);
    // Read directly after the failed create call, so it holds that call's error and not one left
    // by the constructors above.
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // Without a negotiator there is nothing more to try, so null reads as STOP.
    EXPECT_EQ(tazu_http_proxy_negotiator_get_retry_directive(nullptr), TAZU_HPNRD_STOP);
}

class ProxySettings : public httptest::HttpLibrary {};

TEST_F(ProxySettings, ValidationRefusesForwardingOverTlsAndMismatchedStrategies) {
    // Left zeroed because only its address matters here: a case points tls_options at it to say
    // that the origin uses TLS, or sets null for clear text.
    tazu_tls_connection_options tls{};
    Strategy forwarding(tazu_http_proxy_strategy_new_forwarding_identity(tazu_default_allocator()));
    struct Case {
        const char *name;
        // LEGACY has no fixed meaning: it acts as a tunnel when the origin uses TLS and as
        // forwarding when it does not. That is why the forwarding strategy passes with LEGACY in
        // clear text but is refused with an explicit TUNNEL.
        tazu_http_proxy_connection_type type;
        bool originTls;
        tazu_http_proxy_strategy *strategy;
        int want;
    } cases[] = {
        {"forward over TLS", TAZU_HPCT_HTTP_FORWARD, true, nullptr, TAZU_ERROR_INVALID_STATE},
        {"legacy over TLS tunnels", TAZU_HPCT_HTTP_LEGACY, true, nullptr, 0},
        {"legacy in clear forwards", TAZU_HPCT_HTTP_LEGACY, false, forwarding.get(), 0},
        {"forwarding strategy in a tunnel", TAZU_HPCT_HTTP_TUNNEL, false, forwarding.get(), TAZU_ERROR_INVALID_STATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_proxy_options proxy{};
        proxy.connection_type = c.type;
        proxy.host = cursor("proxy");
        proxy.proxy_strategy = c.strategy;
        tazu_http_client_connection_options options{};
        options.proxy_options = &proxy;
        options.tls_options = c.originTls ? &tls : nullptr;
        int result = tazu_http_options_validate_proxy_configuration(&options);
        EXPECT_EQ(result, c.want == 0 ? 0 : -1);
        // The reason is checked only after a refusal; a success may leave the error of an earlier
        // case in place.
        if (c.want != 0) {
            EXPECT_EQ(tazu_last_error(), c.want);
        }
    }
    // Options with no proxy at all are a caller's mistake, not a valid empty configuration, and
    // give a different error from a mismatch.
    tazu_http_client_connection_options noProxy{};
    EXPECT_EQ(tazu_http_options_validate_proxy_configuration(&noProxy), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(ProxySettings, ConfigurationsResolveTheTypeAndCopyEverything) {
    std::string host = "proxy.example";
    tazu_http_proxy_options options{};
    options.connection_type = TAZU_HPCT_HTTP_LEGACY;
    options.host = cursor(host);
    options.port = 3128;
    options.auth_type = TAZU_HPAT_BASIC;
    options.auth_username = cursor("u");
    options.auth_password = cursor("p");

    EXPECT_EQ(tazu_http_proxy_config_new_from_proxy_options(tazu_default_allocator(), &options), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT) << "LEGACY needs to know about TLS";

    // The flag settles LEGACY: true gives TUNNEL and false gives FORWARD. The basic strategy built
    // from the credentials must take the same type, which the checks on proxy_strategy confirm for
    // both.
    tazu_http_proxy_config *tunnel =
        tazu_http_proxy_config_new_from_proxy_options_with_tls_info(tazu_default_allocator(), &options, true);
    tazu_http_proxy_config *forward =
        tazu_http_proxy_config_new_from_proxy_options_with_tls_info(tazu_default_allocator(), &options, false);
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(forward, nullptr);
    // Thirteen characters replace thirteen, so the text changes inside the same buffer. A
    // configuration that had only borrowed the host would now show the new text.
    host.assign("overwritten!!");
    tazu_http_proxy_config *clone = tazu_http_proxy_config_new_clone(tazu_default_allocator(), tunnel);
    // The original goes before the clone is read, so the checks below also show that the clone
    // does not lean on its source.
    tazu_http_proxy_config_destroy(tunnel);

    tazu_http_proxy_options view;
    // The test never cleans the view up and reads it only while the configuration it came from is
    // alive; keep the destroy calls after the last check.
    tazu_http_proxy_options_init_from_config(&view, clone);
    EXPECT_EQ(view.connection_type, TAZU_HPCT_HTTP_TUNNEL);
    EXPECT_EQ(str(view.host), "proxy.example");
    EXPECT_EQ(view.port, 3128u);
    ASSERT_NE(view.proxy_strategy, nullptr);
    EXPECT_EQ(view.proxy_strategy->proxy_connection_type, TAZU_HPCT_HTTP_TUNNEL) << "basic, for a tunnel";
    tazu_http_proxy_options_init_from_config(&view, forward);
    EXPECT_EQ(view.connection_type, TAZU_HPCT_HTTP_FORWARD);
    EXPECT_EQ(view.proxy_strategy->proxy_connection_type, TAZU_HPCT_HTTP_FORWARD);
    tazu_http_proxy_config_destroy(clone);
    tazu_http_proxy_config_destroy(forward);
    tazu_http_proxy_config_destroy(nullptr);
}

TEST_F(ProxySettings, ForwardedRequestsCarryTheAbsoluteUri) {
    struct Case {
        const char *name;
        const char *host;
        uint32_t port;
        const char *method;
        const char *path;
        const char *want;
    } cases[] = {
        {"path and query", "h", 80, "GET", "/a?b", "http://h:80/a?b"},
        {"options asterisk", "h", 8080, "OPTIONS", "*", "http://h:8080"},
        {"asterisk on another method stays a path", "h", 80, "GET", "*", "http://h:80*"},
        {"empty path", "127.0.0.1", 81, "GET", "", "http://127.0.0.1:81/"},
        {"IPv6 literal", "::1", 80, "GET", "/x", "http://[::1]:80/x"},
    };
    Strategy basic;
    tazu_http_proxy_strategy_basic_auth_options auth{TAZU_HPCT_HTTP_FORWARD, cursor("alice"), cursor("s3cret")};
    basic.reset(tazu_http_proxy_strategy_new_basic_auth(tazu_default_allocator(), &auth));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the place of a proxied connection's user data, with just the allocator, the
        // origin's host and port, and the negotiator filled in.
        tazu_http_proxy_user_data context{};
        context.allocator = tazu_default_allocator();
        context.original_host = tazu_string_new_from_c_str(tazu_default_allocator(), c.host);
        context.original_port = c.port;
        context.proxy_negotiator = tazu_http_proxy_strategy_create_negotiator(basic.get(), tazu_default_allocator());
        tazu_http_message *request = tazu_http_message_new_request(tazu_default_allocator());
        tazu_http_message_set_request_method(request, cursor(c.method));
        tazu_http_message_set_request_path(request, cursor(c.path));
        ASSERT_EQ(tazu_http_rewrite_uri_for_proxy_request(request, &context), 0);
        tazu_byte_cursor path;
        tazu_http_message_get_request_path(request, &path);
        EXPECT_EQ(str(path), c.want);
        tazu_http_header header;
        // The rewrite also runs the negotiator's forwarding transform, which adds
        // Proxy-Authorization. The request started with no headers, so a count of 1 shows that
        // nothing else was added and that index 0 is the right one.
        ASSERT_EQ(tazu_http_message_get_header_count(request), 1u);
        tazu_http_message_get_header(request, &header, 0);
        EXPECT_EQ(str(header.value), "Basic YWxpY2U6czNjcmV0");
        tazu_http_message_release(request);
        // The context is a plain struct, so the negotiator and the host string made for each case
        // are released by hand.
        tazu_http_proxy_negotiator_release(context.proxy_negotiator);
        tazu_string_destroy(context.original_host);
    }
}

TEST_F(ProxySettings, RawChannelsNeedATunnelAndTlsToTheHost) {
    tazu_tls_connection_options tls{};
    tazu_socket_options socket{};
    // The lambda captures nothing, so it converts to a plain function pointer and can fill both
    // callback slots.
    auto onChannel = [](tazu_client_bootstrap *, int, tazu_channel *, void *) {};
    tazu_socket_channel_bootstrap_options channel{};
    channel.bootstrap = reinterpret_cast<tazu_client_bootstrap *>(&tls); // never reached
    channel.host_name = "h";
    channel.port = 443;
    channel.socket_options = &socket;
    channel.setup_callback = onChannel;
    channel.shutdown_callback = onChannel;
    tazu_http_proxy_options proxy{};
    proxy.host = cursor("proxy");
    proxy.port = 3128;

    // Each half breaks one condition and keeps the other: first forwarding with TLS options
    // present, then a tunnel without them. The other fields stay filled in, so that the refusal
    // comes from the pair being tested and not from an empty setting.
    proxy.connection_type = TAZU_HPCT_HTTP_FORWARD;
    channel.tls_options = &tls;
    EXPECT_EQ(tazu_http_proxy_new_socket_channel(&channel, &proxy), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    proxy.connection_type = TAZU_HPCT_HTTP_TUNNEL;
    channel.tls_options = nullptr;
    EXPECT_EQ(tazu_http_proxy_new_socket_channel(&channel, &proxy), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

} // namespace httptest::proxystrategy
