// The listings page by page through the client over the in-process engine: the token each request carries, when a
// listing ends, and the items gathered across its pages.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/clean_environment.h"

#include "platform/async/SyncWait.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::paginatorstest {
namespace {

using namespace clients::userpool::testing;
namespace types = OstrelIdentityProviderClientTypes;
using platform::async::syncWait;

template <typename Element>
std::vector<std::string> idsOf(const std::vector<Element> &items, std::optional<std::string> Element::*id) {
    std::vector<std::string> ids;
    for (const Element &item : items) {
        ids.push_back((item.*id).value_or("<none>"));
    }
    return ids;
}

// One listing: its target, the key of its token in requests and answers, the key of its items, an item's JSON by
// its identifier, and the identifiers its items method gathers from an input starting at |start|.
struct Listing {
    // Completes the X-Kexo-Target header after the service prefix, and also labels the failure
    // trace.
    const char *target;
    // ListUsers goes by PaginationToken here, the other listings by NextToken. The same key is
    // used to write the scripted answers and to look into the requests.
    const char *tokenKey;
    const char *itemsKey;
    const char *idKey;
    // Hides the differing input, paginator and item types behind one signature, so the tests can
    // loop over the table. It blocks in syncWait until the listing has ended, and an exception
    // from the sequence passes through to the caller.
    std::function<std::vector<std::string>(const OstrelIdentityProviderClient &, std::optional<std::string> start)>
        gather;
};

const Listing kListings[] = {
    {"AdminListGroupsForUser",
     "NextToken",
     "Groups",
     "GroupName",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         // The members besides the token are there to be compared: withoutToken checks that they
         // are the same in each request of a run.
         AdminListGroupsForUserInput input{.limit = 2, .userPoolId = "pool-1", .username = "ana"};
         // With no start the member stays absent, and the first request is then expected to have
         // no token key at all.
         input.nextToken = std::move(start);
         return idsOf(syncWait(client.adminListGroupsForUserPaginated(input).groups()), &types::GroupType::groupName);
     }},
    {"AdminListUserAuthEvents",
     "NextToken",
     "AuthEvents",
     "EventId",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         AdminListUserAuthEventsInput input{.maxResults = 2, .userPoolId = "pool-1", .username = "ana"};
         input.nextToken = std::move(start);
         return idsOf(
             syncWait(client.adminListUserAuthEventsPaginated(input).authEvents()), &types::AuthEventType::eventId);
     }},
    {"ListGroups",
     "NextToken",
     "Groups",
     "GroupName",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListGroupsInput input{.limit = 2, .userPoolId = "pool-1"};
         input.nextToken = std::move(start);
         return idsOf(syncWait(client.listGroupsPaginated(input).groups()), &types::GroupType::groupName);
     }},
    {"ListIdentityProviders",
     "NextToken",
     "Providers",
     "ProviderName",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListIdentityProvidersInput input{.maxResults = 2, .userPoolId = "pool-1"};
         input.nextToken = std::move(start);
         return idsOf(
             syncWait(client.listIdentityProvidersPaginated(input).providers()),
             &types::ProviderDescription::providerName);
     }},
    {"ListResourceServers",
     "NextToken",
     "ResourceServers",
     "Identifier",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListResourceServersInput input{.maxResults = 2, .userPoolId = "pool-1"};
         input.nextToken = std::move(start);
         return idsOf(
             syncWait(client.listResourceServersPaginated(input).resourceServers()),
             &types::ResourceServerType::identifier);
     }},
    {"ListUserPoolClients",
     "NextToken",
     "UserPoolClients",
     "ClientId",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListUserPoolClientsInput input{.maxResults = 2, .userPoolId = "pool-1"};
         input.nextToken = std::move(start);
         return idsOf(
             syncWait(client.listUserPoolClientsPaginated(input).userPoolClients()),
             &types::UserPoolClientDescription::clientId);
     }},
    {"ListUserPools",
     "NextToken",
     "UserPools",
     "Id",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         // This input has no pool identifier, so the limit is the one member besides the token
         // that later requests can be checked for.
         ListUserPoolsInput input{.maxResults = 2};
         input.nextToken = std::move(start);
         return idsOf(syncWait(client.listUserPoolsPaginated(input).userPools()), &types::UserPoolDescriptionType::id);
     }},
    {"ListUsers",
     "PaginationToken",
     "Users",
     "Username",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListUsersInput input{.limit = 2, .userPoolId = "pool-1"};
         // The token member has another name in this input, matching the PaginationToken key
         // above.
         input.paginationToken = std::move(start);
         return idsOf(syncWait(client.listUsersPaginated(input).users()), &types::UserType::username);
     }},
    {"ListUsersInGroup",
     "NextToken",
     "Users",
     "Username",
     [](const OstrelIdentityProviderClient &client, std::optional<std::string> start) {
         ListUsersInGroupInput input{.groupName = "staff", .limit = 2, .userPoolId = "pool-1"};
         input.nextToken = std::move(start);
         return idsOf(syncWait(client.listUsersInGroupPaginated(input).users()), &types::UserType::username);
     }},
};

// A page: its items by identifier (none: no items key) and its token (none: no token key).
struct Page {
    // An absent list leaves the items key out of the answer, while an empty list would write the
    // key with an empty array.
    std::optional<std::vector<std::string>> items;
    std::optional<std::string> token;
};

// One run, applied to each listing in turn. The length of sentTokens is also the number of
// requests expected, and it may be smaller than the number of pages: the surplus pages are there
// to show that the listing stopped before asking for them.
struct Scenario {
    const char *name;
    std::optional<std::string> start;
    std::vector<Page> pages;
    // The token each request carried (none: no token key).
    std::vector<std::optional<std::string>> sentTokens;
    // The identifiers in the order they were received, with repeats kept. A page that was fetched
    // but discarded adds nothing here.
    std::vector<std::string> gathered;
};

// In the third scenario the first request has no token and gets "a" with t1. The second sends t1
// and gets "b" with t1 again, so the listing ends, "b" is dropped and the page "never" is not
// requested: two requests, one item. An empty token differs, because the page that brings it is
// kept. With start s0 answered by s0, even the first page is dropped and nothing is gathered.
const Scenario kScenarios[] = {
    {"one page without a token", std::nullopt, {{{{"a", "b"}}, std::nullopt}}, {std::nullopt}, {"a", "b"}},
    {"a page without items that carries a token goes on",
     std::nullopt,
     {{std::nullopt, "t1"}, {{{"a"}}, std::nullopt}},
     {std::nullopt, "t1"},
     {"a"}},
    {"the token just sent handed back: the end, without that page",
     std::nullopt,
     {{{{"a"}}, "t1"}, {{{"b"}}, "t1"}, {{{"never"}}, std::nullopt}},
     {std::nullopt, "t1"},
     {"a"}},
    {"the starting token handed back: no page at all", "s0", {{{{"a"}}, "s0"}}, {"s0"}, {}},
    {"an empty token ends the listing after its page",
     std::nullopt,
     {{{{"a"}}, ""}, {{{"never"}}, std::nullopt}},
     {std::nullopt},
     {"a"}},
    {"a starting token is the first request's",
     "s0",
     {{{{"a"}}, "t1"}, {{{"b"}}, std::nullopt}},
     {"s0", "t1"},
     {"a", "b"}},
    {"duplicates across pages stay, in page order",
     std::nullopt,
     {{{{"a", "b"}}, "t1"}, {{{"b", "a"}}, "t2"}, {{{"a"}}, std::nullopt}},
     {std::nullopt, "t1", "t2"},
     {"a", "b", "b", "a", "a"}},
};

// Joins the text by hand without escaping, so identifiers and tokens must not contain quotes or
// backslashes. For ListUsers, items a and b with token t1 give {"Users": [{"Username": "a"},
// {"Username": "b"}], "PaginationToken": "t1"}; a page with neither gives {}.
std::string pageBody(const Listing &listing, const Page &page) {
    std::string body = "{";
    if (page.items) {
        body += std::string("\"") + listing.itemsKey + "\": [";
        for (std::size_t i = 0; i < page.items->size(); ++i) {
            // The std::string on the right is what makes the plus signs concatenate, since the
            // separator is a plain character pointer. It is written from the second item on.
            body += (i ? ", " : "") + std::string("{\"") + listing.idKey + "\": \"" + (*page.items)[i] + "\"}";
        }
        body += "]";
    }
    if (page.token) {
        // The comma is needed only when an items array came before. A token that is present but
        // empty still writes its key, which is a different answer from one without the key.
        body += std::string(page.items ? ", " : "") + "\"" + listing.tokenKey + "\": \"" + *page.token + "\"";
    }
    return body + "}";
}

// Returns nothing when the key is absent, which is how a scenario writes a request without a
// token. A value under the key must be a JSON string, as GetString requires.
std::optional<std::string> sentToken(const SentRequest &sent, const char *key) {
    rapidjson::Document body;
    body.Parse(sent.body.data(), sent.body.size());
    // A non-fatal check, because the fatal ones can only be used in functions returning void; the
    // return below then handles the malformed body.
    EXPECT_FALSE(body.HasParseError()) << sent.body;
    if (body.HasParseError() || !body.IsObject() || !body.HasMember(key)) {
        return std::nullopt;
    }
    return std::string(body[key].GetString());
}

// The body as text with the token key taken out, its members in name order (the writer's order of keys is its own).
std::string withoutToken(const SentRequest &sent, const char *key) {
    rapidjson::Document body;
    body.Parse(sent.body.data(), sent.body.size());
    if (body.HasParseError() || !body.IsObject()) {
        // The text includes the body, so a failed comparison shows what was sent.
        return "not an object: " + sent.body;
    }
    std::map<std::string, std::string> members;
    for (const auto &member : body.GetObject()) {
        if (std::string_view(member.name.GetString()) != key) {
            // Each value gets its own buffer and writer, since a writer produces one complete JSON
            // value. Strings keep their quotes, so the number 2 and the string "2" stay different.
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            member.value.Accept(writer);
            members[member.name.GetString()] = text.GetString();
        }
    }
    // A body with UserPoolId "pool-1", NextToken "t1" and Limit 2 becomes
    // Limit=2;UserPoolId="pool-1"; once NextToken is left out.
    std::string text;
    for (const auto &[name, value] : members) {
        text += name + "=" + value + ";";
    }
    return text;
}

// Nine listings by seven scenarios make 63 runs, each with its own engine and client so that no
// requests or answers carry over.
TEST(Paginators, EachListingOverScriptedPages) {
    for (const Listing &listing : kListings) {
        for (const Scenario &scenario : kScenarios) {
            SCOPED_TRACE(std::string(listing.target) + ": " + scenario.name);
            std::vector<ScriptedAnswer> script;
            for (const Page &page : scenario.pages) {
                script.push_back({200, pageBody(listing, page), {}});
            }
            // The test keeps its own shared pointer to the engine, because the recorded requests
            // are read from it after the client has used it.
            auto engine = std::make_shared<FakeEngine>(script);
            const OstrelIdentityProviderClient client(
                OstrelIdentityProviderClientConfiguration::make(settingsOver(engine)));
            EXPECT_EQ(listing.gather(client, scenario.start), scenario.gathered);
            const std::vector<SentRequest> sent = engine->sent();
            // Fatal, because the loop below indexes sentTokens by request number and would run
            // past its end if more requests had been sent.
            ASSERT_EQ(sent.size(), scenario.sentTokens.size());
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(
                    sent[i].request->headers().value("X-Kexo-Target"),
                    std::string("TazuOstrelIdentityProviderService.") + listing.target);
                EXPECT_EQ(sentToken(sent[i], listing.tokenKey), scenario.sentTokens[i]) << "request " << i;
                // The caller's other members go with every page.
                EXPECT_EQ(withoutToken(sent[i], listing.tokenKey), withoutToken(sent[0], listing.tokenKey));
            }
        }
    }
}

// The first page succeeds and hands out t1, so the failure comes on the second request. The item
// already gathered is not returned: the whole call throws, with the exception type named by the
// answer's __type.
TEST(Paginators, AnErrorOnAPageMakesTheItemsMethodThrowIt) {
    for (const Listing &listing : kListings) {
        SCOPED_TRACE(listing.target);
        auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{
            {200, pageBody(listing, {{{"a"}}, "t1"}), {}},
            {400, R"({"__type": "InvalidParameterException", "message": "bad token"})", {}}});
        const OstrelIdentityProviderClient client(
            OstrelIdentityProviderClientConfiguration::make(settingsOver(engine)));
        EXPECT_THROW(listing.gather(client, std::nullopt), InvalidParameterException);
        // One request for the good page and one for the failed page, which is not sent again.
        EXPECT_EQ(engine->sent().size(), 2u);
    }
}

// The script holds a single answer and both iterations are expected to read it, so the result does
// not depend on a second scripted page.
TEST(Paginators, MakingASequenceSendsNothingAndEachIterationStartsAgain) {
    auto engine =
        std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, R"({"Users": [{"Username": "a"}]})", {}}});
    const OstrelIdentityProviderClient client(OstrelIdentityProviderClientConfiguration::make(settingsOver(engine)));
    const ListUsersPaginator pages = client.listUsersPaginated(ListUsersInput{.userPoolId = "pool-1"});
    // Must come before the first iteration, as it shows that building the paginator alone makes no
    // request.
    EXPECT_TRUE(engine->sent().empty());
    EXPECT_EQ(idsOf(syncWait(pages.users()), &types::UserType::username), std::vector<std::string>{"a"});
    EXPECT_EQ(idsOf(syncWait(pages.users()), &types::UserType::username), std::vector<std::string>{"a"});
    // One request per iteration: the second does not reuse the items of the first.
    EXPECT_EQ(engine->sent().size(), 2u);
}

// The client is destroyed at the end of the inner block, before the first request is made, so the
// paginator has to keep alive whatever it needs to send it.
TEST(Paginators, TheSequenceKeepsItsClient) {
    auto engine =
        std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, R"({"Groups": [{"GroupName": "g"}]})", {}}});
    // Optional so that the paginator can be declared outside the block and built inside it,
    // outliving the client.
    std::optional<ListGroupsPaginator> pages;
    {
        const OstrelIdentityProviderClient client(
            OstrelIdentityProviderClientConfiguration::make(settingsOver(engine)));
        pages.emplace(client.listGroupsPaginated(ListGroupsInput{.userPoolId = "pool-1"}));
    }
    EXPECT_EQ(idsOf(syncWait(pages->groups()), &types::GroupType::groupName), std::vector<std::string>{"g"});
}

// The method returns a changed copy and leaves its source alone. A limit of 0 is set on purpose:
// it is a present value and must still be written after the copy.
TEST(Paginators, UsingPaginationTokenReplacesTheTokenAlone) {
    const ListUsersInput users{
        .attributesToGet = std::vector<std::string>{"email"},
        .filter = "username ^= \"a\"",
        .limit = 0,
        .paginationToken = "old",
        .userPoolId = "pool-1"};
    const ListUsersInput nextUsers = users.usingPaginationToken("new");
    EXPECT_EQ(users.paginationToken, "old");
    EXPECT_TRUE(sameJSON(
        written(nextUsers),
        R"({"AttributesToGet": ["email"], "Filter": "username ^= \"a\"", "Limit": 0, "PaginationToken": "new",
            "UserPoolId": "pool-1"})"));

    const ListUsersInGroupInput group{.groupName = "staff", .limit = 5, .nextToken = "old", .userPoolId = "pool-1"};
    // The method has the same name here, though the member it replaces is nextToken.
    const ListUsersInGroupInput nextGroup = group.usingPaginationToken("new");
    EXPECT_EQ(group.nextToken, "old");
    EXPECT_TRUE(sameJSON(
        written(nextGroup), R"({"GroupName": "staff", "Limit": 5, "NextToken": "new", "UserPoolId": "pool-1"})"));
}

} // namespace
} // namespace clients::userpool::paginatorstest
