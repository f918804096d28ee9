// Gathering 600 users in ten pages of 60 through listUsersPaginated(...).users(), over an in-process engine that
// answers the ten bodies in turn, against nlohmann-json parsing the same ten bodies into the same records (the
// listing's whole path, request writing, signing and the engine included, against the parse alone), and the
// client's reader alone over the same bodies.
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"
#include "clientruntime/json/Reader.h"

#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace listusersbench {
namespace {

using namespace clients::userpool;
namespace types = OstrelIdentityProviderClientTypes;

// The bodies, the engine's cycle, the request's limit and the item counts all derive from these
// two, which together give 600 users.
constexpr int kPages = 10;
constexpr int kPerPage = 60;

// Initialising a function-local static is thread-safe, which matters because the engine may be the
// first to call this, from a pool thread.
const std::vector<std::string> &pages() {
    static const std::vector<std::string> bodies = [] {
        std::vector<std::string> all;
        for (int page = 0; page < kPages; ++page) {
            nlohmann::json users = nlohmann::json::array();
            for (int i = 0; i < kPerPage; ++i) {
                // Numbers run on across pages: page 3, index 5 is user-185, and the last is
                // user-599, so the last name shows that the final page was reached.
                const std::string name = "user-" + std::to_string(page * kPerPage + i);
                // nlohmann turns a brace list made only of pairs that start with a string into an
                // object, and other lists into arrays. Each user and each attribute thus becomes
                // an object, while the three attributes together become an array.
                users.push_back({
                    {"Username", name},
                    {"Attributes",
                     {{{"Name", "sub"}, {"Value", "5f0c1a2e-7b6d-4c1e-9a3b-" + std::to_string(100000 + i)}},
                      {{"Name", "email"}, {"Value", name + "@quorvel.example"}},
                      {{"Name", "email_verified"}, {"Value", "true"}}}},
                    {"UserCreateDate", 1.7660736e9 + i},
                    {"UserLastModifiedDate", 1.7660737e9 + i},
                    {"Enabled", true},
                    {"UserStatus", "CONFIRMED"},
                });
            }
            nlohmann::json body = {{"Users", users}};
            // Pages 0 to 8 carry the tokens page-1 to page-9. The last has none, which is what
            // ends the listing; a token there would send the paginator round again.
            if (page + 1 < kPages) {
                body["PaginationToken"] = "page-" + std::to_string(page + 1);
            }
            all.push_back(body.dump());
        }
        return all;
    }();
    return bodies;
}

// Answers the ten pages in turn, round and round.
class PagesEngine final : public clientruntime::HTTPClient {
public:
    // The request is ignored, its pagination token included: only the number of calls so far
    // decides which page is answered.
    platform::async::Task<std::shared_ptr<clientruntime::HTTPResponse>>
    send(std::shared_ptr<clientruntime::HTTPRequest>) override {
        // Calls 0 to 9 give the pages in order and call 10 starts over, so a listing has to take
        // exactly ten answers for the next one to begin at page 0. Two listings sharing one engine
        // at the same time would take each other's pages.
        const std::string &body = pages()[next_++ % kPages];
        co_return std::make_shared<clientruntime::HTTPResponse>(
            clientruntime::Headers(),
            clientruntime::HTTPStatusCode(200),
            clientruntime::ByteStream::data(clientruntime::Data(body.begin(), body.end())));
    }

private:
    // Atomic because successive sends may run on different pool threads.
    std::atomic<std::size_t> next_ = 0;
};

// The client and the promise are held by reference and must outlive this coroutine, which
// gathered() ensures by blocking until the promise is fulfilled. The input is taken by value, so
// it lives in the coroutine's own frame.
platform::async::Task<void> gathering(
    const OstrelIdentityProviderClient &listing,
    ListUsersInput input,
    std::promise<std::vector<types::UserType>> &done) {
    try {
        // A named local stays in the coroutine frame across the suspension below, so the paginator
        // exists until the users have been gathered.
        const ListUsersPaginator sequence = listing.listUsersPaginated(std::move(input));
        platform::async::Task<std::vector<types::UserType>> gathering = sequence.users();
        std::vector<types::UserType> users = co_await std::move(gathering);
        done.set_value(std::move(users));
    } catch (...) {
        // Nobody awaits the spawned task, so a failure has to travel through the promise; without
        // this, gathered() would wait for ever.
        done.set_exception(std::current_exception());
    }
}

// The users gathered on the shared pool, waited for on a future: the listing ends on the pool, which syncWait on this
// thread would notice only at its next tick.
std::vector<types::UserType> gathered(const OstrelIdentityProviderClient &listing, const ListUsersInput &input) {
    std::promise<std::vector<types::UserType>> done;
    std::future<std::vector<types::UserType>> ended = done.get_future();
    platform::async::spawn(platform::async::ThreadPool::shared(), gathering(listing, input, done));
    // Returns the users or rethrows the failure stored by gathering(). Until then the promise on
    // this stack frame stays alive for the coroutine.
    return ended.get();
}

// Each call makes a new engine, so every client starts at page 0. The endpoint is never contacted,
// since PagesEngine answers from memory.
OstrelIdentityProviderClient client() {
    using Config = OstrelIdentityProviderClientConfiguration;
    return OstrelIdentityProviderClient(Config::make(Config::Settings{
        .tazuCredentialIdentityResolver = std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
            clientruntime::TazuCredentialIdentity("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")),
        .ignoreConfiguredEndpointURLs = true,
        .region = "us-east-1",
        .signingRegion = "us-east-1",
        .endpoint = "https://localhost",
        .httpClientEngine = std::make_shared<PagesEngine>(),
    }));
}

std::optional<std::string> stringOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Takes the number as seconds and keeps the fraction; integers and floating-point values are both
// accepted, anything else is nullopt.
std::optional<clientruntime::Instant> instantOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return clientruntime::Instant(std::chrono::duration<double>(found->get<double>()));
}

// Fills the same records as the client's listing, page by page, copying the strings out before
// each parsed page is dropped. Malformed text or a body without Users would throw, which the
// bodies from pages() do not cause.
std::vector<types::UserType> withNlohmann() {
    std::vector<types::UserType> users;
    for (const std::string &body : pages()) {
        const nlohmann::json root = nlohmann::json::parse(body);
        for (const nlohmann::json &entry : root.at("Users")) {
            types::UserType user;
            if (const auto found = entry.find("Attributes"); found != entry.end() && found->is_array()) {
                std::vector<types::AttributeType> attributes;
                for (const nlohmann::json &attribute : *found) {
                    // An attribute without a name or value is kept, with that field unset.
                    attributes.push_back({.name = stringOf(attribute, "Name"), .value = stringOf(attribute, "Value")});
                }
                user.attributes = std::move(attributes);
            }
            // Only a real boolean sets the flag; a string such as "true" leaves the default.
            if (const auto found = entry.find("Enabled"); found != entry.end() && found->is_boolean()) {
                user.enabled = found->get<bool>();
            }
            user.userCreateDate = instantOf(entry, "UserCreateDate");
            user.userLastModifiedDate = instantOf(entry, "UserLastModifiedDate");
            if (const std::optional<std::string> status = stringOf(entry, "UserStatus")) {
                user.userStatus = types::UserStatusType(*status);
            }
            user.username = stringOf(entry, "Username");
            users.push_back(std::move(user));
        }
    }
    return users;
}

void BM_ListUsersPaginated_Client(benchmark::State &state) {
    const OstrelIdentityProviderClient listing = client();
    const ListUsersInput input{.limit = kPerPage, .userPoolId = "us-east-1_BenchPool"};
    // This gathering outside the timing also builds the pages, and by using up ten answers it
    // leaves the engine at page 0 for the loop.
    const std::vector<types::UserType> first = gathered(listing, input);
    const std::vector<types::UserType> peer = withNlohmann();
    // The size comes first, because back() needs a non-empty list. Attribute 1 is the email, so
    // the last comparison looks at a nested value of user-599.
    if (first.size() != kPages * kPerPage || first.size() != peer.size() ||
        first.back().username != peer.back().username ||
        first.back().attributes->at(1).value != peer.back().attributes->at(1).value) {
        state.SkipWithError("the two readers disagree");
        return;
    }
    for (auto _ : state) {
        std::vector<types::UserType> users = gathered(listing, input);
        benchmark::DoNotOptimize(users);
    }
    // Each iteration counts as 600 items in all three benchmarks, so their rates can be compared
    // as users per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPerPage));
}
// The pages are read on the runtime's threads: wall time is what a caller waits.
BENCHMARK(BM_ListUsersPaginated_Client)->UseRealTime();

void BM_ListUsersPaginated_Nlohmann(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<types::UserType> users = withNlohmann();
        benchmark::DoNotOptimize(users);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPerPage));
}
// The parse stays on the calling thread, but wall time puts its rate on the same clock as the
// client's.
BENCHMARK(BM_ListUsersPaginated_Nlohmann)->UseRealTime();

// The client's reader alone over the same ten bodies: what the listing costs beyond reading its pages.
void BM_ListUsersPages_Reader(benchmark::State &state) {
    // The bodies are converted to the reader's input type before the loop, so that copy is not
    // timed.
    std::vector<clientruntime::Data> bodies;
    for (const std::string &body : pages()) {
        bodies.emplace_back(body.begin(), body.end());
    }
    for (auto _ : state) {
        std::vector<types::UserType> users;
        for (const clientruntime::Data &body : bodies) {
            // Every body from pages() has a Users array, which the unchecked dereference of
            // page.users below relies on.
            ListUsersOutput page = ListUsersOutput::readMembers(*clientruntime::json::Reader::from(body));
            users.insert(users.end(), page.users->begin(), page.users->end());
        }
        benchmark::DoNotOptimize(users);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPerPage));
}
BENCHMARK(BM_ListUsersPages_Reader)->UseRealTime();

} // namespace
} // namespace listusersbench
