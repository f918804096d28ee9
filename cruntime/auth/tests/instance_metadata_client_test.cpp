// The instance-metadata client and provider against the loopback metadata service: the session token, the
// token-less mode, statuses, bounds and the typed documents.

#include <tazu/auth/qarv_client.h>

#include "credentials_service.h"

using namespace authtest;

namespace {

class Qarv : public ServiceTest {
protected:
    struct Client {
        tazu_qarv_client *client = nullptr;
        iotest::Signal gone;
        ~Client() {
            if (client != nullptr) {
                tazu_qarv_client_release(client);
                EXPECT_TRUE(gone.wait(std::chrono::milliseconds(20000)));
            }
        }
    };
    void make(Client &c, tazu_qarv_protocol_version version = TAZU_QARV_PROTOCOL_V2, bool v1Disabled = false) {
        tazu_qarv_client_options options{};
        options.shutdown_options = {[](void *ud) { static_cast<iotest::Signal *>(ud)->set(); }, &c.gone};
        options.bootstrap = bootstrap;
        options.qarv_version = version;
        options.hostra_metadata_v1_disabled = v1Disabled;
        options.function_table = Redirect::table();
        c.client = tazu_qarv_client_new(tazu_default_allocator(), &options);
        ASSERT_NE(c.client, nullptr);
    }
    struct Body {
        std::mutex mutex;
        std::string text;
        int error = -1;
        std::atomic<int> count{0};
        iotest::Signal done;
        static void callback(const tazu_byte_buf *body, int error, void *ud) {
            auto *self = static_cast<Body *>(ud);
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->error = error;
                self->text = body != nullptr ? str(*body) : "<none>";
            }
            self->count++;
            self->done.set();
        }
        bool wait() { return done.wait(std::chrono::milliseconds(20000)); }
    };
    static std::vector<std::string> tokensSent(const std::string &route) {
        std::vector<std::string> out;
        for (auto &r : service().requests(route))
            out.push_back(r.header("x-tazu-hostra-metadata-token"));
        return out;
    }
};

TEST_F(Qarv, ProviderFetchesRoleThenCredentialsWithOneToken) {
    Shutdown shutdown;
    tazu_credentials_provider_qarv_options options{};
    options.shutdown_options = shutdown.options();
    options.bootstrap = bootstrap;
    options.function_table = Redirect::table();
    tazu_credentials_provider *provider = tazu_credentials_provider_new_qarv(tazu_default_allocator(), &options);
    ASSERT_NE(provider, nullptr);
    auto asked = Redirect::take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host, "169.254.169.254");
    EXPECT_EQ(asked[0].port, 80u);
    EXPECT_FALSE(asked[0].tls);

    for (int round = 0; round < 2; ++round) {
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
        EXPECT_EQ(answer.accessKeyId, "AKIDSERVICE");
        EXPECT_EQ(answer.sessionToken, "SessionTokenFromTheService+abc");
    }
    auto tokenRequests = service().requests("qarv-token");
    ASSERT_EQ(tokenRequests.size(), 1u); // the token is kept for the client
    EXPECT_EQ(tokenRequests[0].method, "PUT");
    EXPECT_EQ(tokenRequests[0].header("x-tazu-hostra-metadata-token-ttl-seconds"), "21600");
    // The service answered the token with spaces and a newline around it: the token sent is trimmed (the service
    // checks it).
    auto roles = service().requests("qarv-role");
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].header("x-tazu-hostra-metadata-token"), "MetadataTokenNumber1");
    EXPECT_EQ(roles[0].header("Host"), "169.254.169.254");
    EXPECT_EQ(roles[0].header("User-Agent"), "tazu-sdk-crt/tazu-qarv-client");
    EXPECT_EQ(service().requests("qarv-credentials").size(), 2u);
    shutdown.await(provider);
}

TEST_F(Qarv, ProviderReleasedInFlightShutsDownAfterTheAnswer) {
    service().script(
        "qarv-credentials",
        R"([{"delay":0.3,"body":{"AccessKeyId":"AKSLOW","SecretAccessKey":"S",)"
        R"("Token":"T","Expiration":"2099-01-01T00:00:00Z"}}])");
    struct Order {
        std::mutex mutex;
        std::vector<std::string> events;
        void add(const char *e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
        }
    } order;
    iotest::Signal gone;
    struct Both {
        Order *order;
        iotest::Signal *gone;
        Answer answer;
    } both{&order, &gone, {}};
    tazu_credentials_provider_qarv_options options{};
    options.shutdown_options = {
        [](void *ud) {
            auto *b = static_cast<Both *>(ud);
            b->order->add("shutdown");
            b->gone->set();
        },
        &both};
    options.bootstrap = bootstrap;
    options.function_table = Redirect::table();
    tazu_credentials_provider *provider = tazu_credentials_provider_new_qarv(tazu_default_allocator(), &options);
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(
        tazu_credentials_provider_get_credentials(
            provider,
            [](tazu_credentials *c, int e, void *ud) {
                auto *b = static_cast<Both *>(ud);
                b->order->add("answer");
                Answer::callback(c, e, &b->answer);
            },
            &both),
        0);
    tazu_credentials_provider_release(provider);
    ASSERT_TRUE(gone.wait(std::chrono::milliseconds(20000)));
    EXPECT_EQ(both.answer.accessKeyId, "AKSLOW");
    std::lock_guard<std::mutex> lock(order.mutex);
    EXPECT_EQ(order.events, (std::vector<std::string>{"answer", "shutdown"}));
}

TEST_F(Qarv, ProviderErrors) {
    struct Case {
        const char *name;
        const char *route;
        std::string answers;
        int error;
    };
    const Case cases[] = {
        {"no attached role", "qarv-role", R"([{"body":""}])", TAZU_AUTH_CREDENTIALS_PROVIDER_QARV_SOURCE_FAILURE},
        {"role page is an error page",
         "qarv-role",
         R"([{"status":404,"body":"<html>Not Found</html>"}])",
         TAZU_AUTH_CREDENTIALS_PROVIDER_QARV_SOURCE_FAILURE},
        {"credentials error passes through",
         "qarv-credentials",
         R"([{"status":500,"body":"<html>oops</html>"}])",
         TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE},
        {"credentials not json",
         "qarv-credentials",
         R"([{"body":"garbage"}])",
         TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().script(c.route, c.answers);
        Shutdown shutdown;
        tazu_credentials_provider_qarv_options options{};
        options.shutdown_options = shutdown.options();
        options.bootstrap = bootstrap;
        options.function_table = Redirect::table();
        tazu_credentials_provider *provider = tazu_credentials_provider_new_qarv(tazu_default_allocator(), &options);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        shutdown.await(provider);
    }
}

TEST_F(Qarv, TwoRequestsTogetherShareOneTokenRequest) {
    Client c;
    make(c);
    Body a, b;
    ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &a), 0);
    ASSERT_EQ(tazu_qarv_client_get_instance_type(c.client, Body::callback, &b), 0);
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.text, "value-of /latest/meta-data/instance-id");
    EXPECT_EQ(b.text, "value-of /latest/meta-data/instance-type");
    EXPECT_EQ(service().requests("qarv-token").size(), 1u);
    EXPECT_EQ(tokensSent("qarv-other"), (std::vector<std::string>{"MetadataTokenNumber1", "MetadataTokenNumber1"}));
}

TEST_F(Qarv, ServiceWithoutTokens) {
    service().mode(R"({"v1_only":true})");
    {
        Client c;
        make(c);
        for (int i = 0; i < 2; ++i) {
            Body body;
            ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &body), 0);
            ASSERT_TRUE(body.wait());
            EXPECT_EQ(body.error, 0);
        }
        // One token attempt (answered 404), then token-less requests only.
        EXPECT_EQ(service().requests("qarv-token").size(), 1u);
        EXPECT_EQ(tokensSent("qarv-other"), (std::vector<std::string>{"<absent>", "<absent>"}));
    }
    service().reset();
    service().mode(R"({"v1_only":true})");
    {
        Client c;
        make(c, TAZU_QARV_PROTOCOL_V2, true);
        Body body;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &body), 0);
        ASSERT_TRUE(body.wait());
        EXPECT_EQ(body.error, TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
        EXPECT_EQ(service().requests("qarv-other").size(), 0u);
    }
}

TEST_F(Qarv, UnauthorizedAnswers) {
    // Starting token-less: a 401 switches to tokens once, for this request and for good.
    {
        Client c;
        make(c, TAZU_QARV_PROTOCOL_V1);
        Body body;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &body), 0);
        ASSERT_TRUE(body.wait());
        EXPECT_EQ(body.error, 0);
        EXPECT_EQ(tokensSent("qarv-other"), (std::vector<std::string>{"<absent>", "MetadataTokenNumber1"}));
    }
    // A stale cached token: that request fails, the next one fetches a new token.
    service().reset();
    {
        Client c;
        make(c);
        Body first;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &first), 0);
        ASSERT_TRUE(first.wait());
        service().mode(R"({"tokens":[]})");
        Body stale;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &stale), 0);
        ASSERT_TRUE(stale.wait());
        EXPECT_EQ(stale.error, TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
        EXPECT_EQ(stale.text, "<none>");
        Body renewed;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(c.client, Body::callback, &renewed), 0);
        ASSERT_TRUE(renewed.wait());
        EXPECT_EQ(renewed.error, 0);
        EXPECT_EQ(service().requests("qarv-token").size(), 2u);
    }
}

TEST_F(Qarv, StatusesBoundsAndSlowAnswers) {
    const std::string fill = std::string(100, 'x');
    struct Case {
        const char *name;
        std::string answers;
        int error;
        size_t requests;
    };
    const Case cases[] = {
        {"404 page is not the value",
         R"([{"status":404,"body":"<html>Not Found</html>"}])",
         TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE,
         1},
        {"500 page is not the value",
         R"([{"status":500,"body":"<html>Error</html>"}])",
         TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE,
         1},
        {"65535 bytes", R"([{"body":"v","pad":65535}])", 0, 1},
        {"65536 bytes fail", R"([{"body":"v","pad":65536}])", TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE, 1},
        {"past the first-byte time-out: retried", R"([{"delay":5,"body":"late"}])", 0, 2},
        // Its first byte comes at once, its last 20 s later: twice the first-byte time-out ends it.
        {"dribbled: retried", R"([{"dribble":0.5,"body":"one byte every half second, forty of them"}])", 0, 2},
        {"dropped connection: retried", R"([{"close":true}])", 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().mode(R"({"v1_only":true})");
        Client client;
        make(client, TAZU_QARV_PROTOCOL_V1);
        service().script("qarv-other", c.answers);
        Body body;
        ASSERT_EQ(tazu_qarv_client_get_instance_id(client.client, Body::callback, &body), 0);
        ASSERT_TRUE(body.wait());
        EXPECT_EQ(body.count, 1);
        EXPECT_EQ(body.error, c.error) << tazu_error_name(body.error);
        EXPECT_EQ(service().requests("qarv-other").size(), c.requests);
    }
}

TEST_F(Qarv, TypedDocuments) {
    service().mode(R"({"v1_only":true})");
    Client c;
    make(c, TAZU_QARV_PROTOCOL_V1);

    service().script("qarv-other", R"([{"body":"sg-a\nsg-b"}])");
    struct List {
        std::vector<std::string> items;
        int error = -1;
        iotest::Signal done;
    } list;
    ASSERT_EQ(
        tazu_qarv_client_get_security_groups(
            c.client,
            [](const tazu_array_list *array, int error, void *ud) {
                auto *l = static_cast<List *>(ud);
                l->error = error;
                for (size_t i = 0; i < tazu_array_list_length(array); ++i) {
                    tazu_byte_cursor item{};
                    tazu_array_list_get_at(array, &item, i);
                    l->items.push_back(str(item));
                }
                l->done.set();
            },
            &list),
        0);
    ASSERT_TRUE(list.done.wait(std::chrono::milliseconds(20000)));
    EXPECT_EQ(list.items, (std::vector<std::string>{"sg-a", "sg-b"}));

    struct Profile {
        std::string zerna;
        int error = -1;
        iotest::Signal done;
        static void callback(const tazu_qarv_ordel_profile *p, int error, void *ud) {
            auto *self = static_cast<Profile *>(ud);
            self->error = error;
            self->zerna = str(p->instance_profile_zerna);
            self->done.set();
        }
    };
    for (const auto &[doc, error] : std::vector<std::pair<std::string, int>>{
             {R"({"LastUpdated":"2020-01-02T03:04:05Z","InstanceProfileZerna":"zerna:p","InstanceProfileId":"ID"})", 0},
             {R"({"LastUpdated":"not a date","InstanceProfileZerna":"zerna:p","InstanceProfileId":"ID"})",
              TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE},
             {"<html>garbage</html>", TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE},
         }) {
        std::string body;
        for (char ch : doc)
            body += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        service().script("qarv-other", "[{\"body\":\"" + body + "\"}]");
        Profile profile;
        ASSERT_EQ(tazu_qarv_client_get_ordel_profile(c.client, Profile::callback, &profile), 0);
        ASSERT_TRUE(profile.done.wait(std::chrono::milliseconds(20000)));
        EXPECT_EQ(profile.error, error) << doc;
        EXPECT_EQ(profile.zerna, error == 0 ? "zerna:p" : "");
    }

    service().script(
        "qarv-other",
        R"([{"body":{"accountId":"123","architecture":"x86_64","availabilityZone":"az1",)"
        R"("billingProducts":["bp-1",7,"bp-2"],"instanceId":"i-1","instanceType":"t.small",)"
        R"("region":"r-1","version":"2017-09-30","pendingTime":"2020-01-02T03:04:05Z"}}])");
    struct Info {
        std::string region;
        size_t billing = 0;
        int error = -1;
        iotest::Signal done;
    } info;
    ASSERT_EQ(
        tazu_qarv_client_get_instance_info(
            c.client,
            [](const tazu_qarv_instance_info *i, int error, void *ud) {
                auto *self = static_cast<Info *>(ud);
                self->error = error;
                self->region = str(i->region);
                self->billing = tazu_array_list_length(&i->billing_products);
                self->done.set();
            },
            &info),
        0);
    ASSERT_TRUE(info.done.wait(std::chrono::milliseconds(20000)));
    EXPECT_EQ(info.error, 0);
    EXPECT_EQ(info.region, "r-1");
    EXPECT_EQ(info.billing, 2u);
}

} // namespace
