/*
 * Runs PaginatorSequence against an in-memory service whose answers are keyed by the token a
 * request carries, and compares both the pages that come out and the tokens that went in. A test
 * fills Service::pages, gets a paginator from the service and pulls pages through an iterator,
 * running each coroutine to its end with syncWait. The fetch closure holds a pointer to the
 * service, so the service has to outlive the paginators and iterators made from it. The flattening
 * test hands the paginator to asyncCompactMap instead of pulling the pages itself.
 */
#include "clientruntime/AsyncCompactMap.h"
#include "clientruntime/PaginatorSequence.h"

#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Outside an anonymous namespace: the coroutine frames of the paginator hold these by value.
namespace pipelinetest::paginators {

using clientruntime::PaginatorSequence;
using platform::async::syncWait;
using platform::async::Task;
using Strings = std::vector<std::string>;

// A list operation of the tests' own, with a text token or a map token.
template <typename T> struct ListInput {
    using Token = T;
    std::optional<Token> nextToken;
    std::string filter;
    // Works on a copy and replaces the token alone, so filter is the same in the request for the
    // next page.
    [[nodiscard]] ListInput usingPaginationToken(const Token &token) const {
        ListInput copy = *this;
        copy.nextToken = token;
        return copy;
    }
};
template <typename T> struct ListOutput {
    Strings items;
    std::optional<T> nextToken;
    // True, false or absent. It has a say only when the paginator is built with the truncation
    // closure.
    std::optional<bool> isTruncated;
};

class Unavailable : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "service unavailable"; }
};

// Answers by the token a request carries ("-" for none), noting each request's token; fails the call numbered
// |failOnCall| (from 1) once.
template <typename T> struct Service {
    // An absent token is a valid key and stands for a request without one; std::optional orders it
    // before every real token.
    std::map<std::optional<T>, ListOutput<T>> pages;
    // Grows with every call, failed ones included, so its size is also the number of the call in
    // progress.
    std::vector<std::optional<T>> sent;
    int failOnCall = 0;

    // The input is taken by value, so the coroutine frame owns it and does not depend on the
    // caller's object staying alive.
    static Task<ListOutput<T>> call(Service *service, ListInput<T> input) {
        service->sent.push_back(input.nextToken);
        // The token is noted before this check, so the failing call is on record too. With
        // failOnCall 3, the third call throws, and a repeat is call 4 and goes through. A value of
        // 0 matches no call, as the size is at least 1 here.
        if (static_cast<int>(service->sent.size()) == service->failOnCall) {
            throw Unavailable();
        }
        // at() throws for a token that has no page, so an unexpected request fails the test
        // instead of giving an empty page.
        co_return service->pages.at(input.nextToken);
    }

    PaginatorSequence<ListInput<T>, ListOutput<T>> paginator(ListInput<T> input, bool withTruncation = false) {
        // Stays default-constructed without withTruncation, which leaves the paginator no way to
        // read isTruncated.
        typename PaginatorSequence<ListInput<T>, ListOutput<T>>::TruncationOfOutput truncation;
        if (withTruncation) {
            truncation = [](const ListOutput<T> &output) { return output.isTruncated; };
        }
        return PaginatorSequence<ListInput<T>, ListOutput<T>>(
            std::move(input),
            [](const ListInput<T> &in) { return in.nextToken; },
            [](const ListOutput<T> &output) { return output.nextToken; },
            truncation,
            [this](ListInput<T> in) { return call(this, std::move(in)); });
    }
};

using TextService = Service<std::string>;
using Page = ListOutput<std::string>;

// The pages' items, each page's joined by "+", until the end (at most 10 pages).
template <typename T> Strings walk(PaginatorSequence<ListInput<T>, ListOutput<T>> paginator) {
    auto iterator = paginator.makeAsyncIterator();
    Strings pages;
    // The bound keeps a sequence that does not end from hanging the test. After ten pages the
    // marker below is added, even if an eleventh pull would have ended the sequence.
    for (int i = 0; i < 10; ++i) {
        std::optional<ListOutput<T>> page = syncWait(iterator.next());
        if (!page) {
            return pages;
        }
        std::string joined;
        for (const std::string &item : page->items) {
            joined += (joined.empty() ? "" : "+") + item;
        }
        pages.push_back(joined);
    }
    pages.push_back("(no end)");
    return pages;
}

// An absent token becomes "-", which keeps it apart from an empty token, written as "".
std::vector<std::string> sentTokens(const TextService &service) {
    std::vector<std::string> tokens;
    for (const auto &token : service.sent) {
        tokens.push_back(token.value_or("-"));
    }
    return tokens;
}

// Pins down where a sequence stops. A page that hands back the token just sent is dropped, while a
// page with an absent or empty token is delivered as the last one. With the truncation closure, a
// flag other than true also ends the sequence after its page, even if there is a token.
TEST(PaginatorSequence, WalksThePagesUntilAnAnswerEndsThem) {
    const std::optional<std::string> none;
    struct Case {
        const char *name;
        std::optional<std::string> firstToken;
        std::map<std::optional<std::string>, Page> pages;
        bool withTruncation;
        Strings wantPages;
        // A dropped page still cost a call: when "a" is answered with "a", this list is "-", "a"
        // although only page "1" comes out.
        Strings wantSent;
    };
    const Case kCases[] = {
        {"tokens a, b, then none",
         none,
         {{none, {{"1", "2"}, "a", {}}}, {"a", {{"3"}, "b", {}}}, {"b", {{"4"}, none, {}}}},
         false,
         {"1+2", "3", "4"},
         {"-", "a", "b"}},
        {"a first page without a token", none, {{none, {{"1"}, none, {}}}}, false, {"1"}, {"-"}},
        {"the caller's token handed back on the first page: no page", "x", {{"x", {{"1"}, "x", {}}}}, false, {}, {"x"}},
        {"the token handed back later: that page dropped",
         none,
         {{none, {{"1"}, "a", {}}}, {"a", {{"2"}, "a", {}}}},
         false,
         {"1"},
         {"-", "a"}},
        {"a token handed back with a truncation flag of true: that page dropped",
         none,
         {{none, {{"1"}, "a", true}}, {"a", {{"2"}, "a", true}}},
         true,
         {"1"},
         {"-", "a"}},
        {"an empty token: its page, never sent", none, {{none, {{"1"}, "", {}}}}, false, {"1"}, {"-"}},
        {"an empty token later",
         none,
         {{none, {{"1"}, "a", {}}}, {"a", {{"2"}, "", {}}}},
         false,
         {"1", "2"},
         {"-", "a"}},
        {"truncation flag true, then false with a token",
         none,
         {{none, {{"1"}, "a", true}}, {"a", {{"2"}, "b", false}}},
         true,
         {"1", "2"},
         {"-", "a"}},
        {"truncation flag absent with a token", none, {{none, {{"1"}, "a", {}}}}, true, {"1"}, {"-"}},
        {"truncation flag true without a token", none, {{none, {{"1"}, none, true}}}, true, {"1"}, {"-"}},
        {"truncation flag unread without its key",
         none,
         {{none, {{"1"}, "a", false}}, {"a", {{"2"}, none, false}}},
         false,
         {"1", "2"},
         {"-", "a"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TextService service;
        service.pages = c.pages;
        ListInput<std::string> input;
        input.nextToken = c.firstToken;
        EXPECT_EQ(walk(service.paginator(input, c.withTruncation)), c.wantPages);
        EXPECT_EQ(sentTokens(service), c.wantSent) << "no call after the end";
    }
}

// The map counterpart of the empty text token: page "2" is delivered, and the empty map is not
// sent as a third request.
TEST(PaginatorSequence, AnEmptyMapTokenEndsTheSequenceAfterItsPage) {
    using Token = std::map<std::string, std::string>;
    Service<Token> service;
    const Token next = {{"user", "7"}};
    service.pages = {
        {std::nullopt, {{"1"}, next, {}}},
        {next, {{"2"}, Token{}, {}}},
    };
    EXPECT_EQ(walk(service.paginator({})), (Strings{"1", "2"}));
    // Stops the test here, because sent[1] below needs two entries.
    ASSERT_EQ(service.sent.size(), 2u);
    EXPECT_EQ(service.sent[1], next);
}

TEST(PaginatorSequence, AFailedPageFailsItsCallAndTheNextCallSendsTheSameRequest) {
    TextService service;
    service.pages = {{std::nullopt, {{"1"}, "a", {}}}, {"a", {{"2"}, "b", {}}}, {"b", {{"3"}, std::nullopt, {}}}};
    service.failOnCall = 3;
    auto paginator = service.paginator({std::nullopt, "active"});
    auto iterator = paginator.makeAsyncIterator();
    EXPECT_EQ(syncWait(iterator.next())->items, Strings{"1"});
    EXPECT_EQ(syncWait(iterator.next())->items, Strings{"2"});
    // The failure leaves the iterator at token "b", so the next pull sends "b" again as call 4.
    // That is why "b" is expected twice below.
    EXPECT_THROW((void)syncWait(iterator.next()), Unavailable);
    EXPECT_EQ(syncWait(iterator.next())->items, Strings{"3"});
    EXPECT_EQ(syncWait(iterator.next()), std::nullopt);
    EXPECT_EQ(sentTokens(service), (Strings{"-", "a", "b", "b"}));
    EXPECT_EQ(iterator.input.filter, "active");

    // A fresh iterator starts again from the paginator's input.
    service.sent.clear();
    // Clearing sent restarts the call numbers, so a value of 3 would fail the third page of this
    // walk as well.
    service.failOnCall = 0;
    EXPECT_EQ(walk(paginator), (Strings{"1", "2", "3"}));
    EXPECT_EQ(sentTokens(service), (Strings{"-", "a", "b"}));
}

// A named type: the frame of asyncCompactMap holds it.
struct Items {
    // Takes the page by value so that its items can be moved out. The result is present even for
    // an empty page, which then adds nothing to the flattened list.
    std::optional<Strings> operator()(Page page) const { return std::move(page.items); }
};

TEST(PaginatorSequence, PagesFlattenIntoTheirItemsWithAsyncCompactMap) {
    TextService service;
    // The middle page has no items but does have a token, so flattening must go on to "3".
    service.pages = {{std::nullopt, {{"1", "2"}, "a", {}}}, {"a", {{}, "b", {}}}, {"b", {{"3"}, std::nullopt, {}}}};
    const auto items = syncWait(clientruntime::asyncCompactMap(service.paginator({}), Items()));
    EXPECT_EQ(items, (Strings{"1", "2", "3"}));

    service.sent.clear();
    // The first page has been fetched by the time call 2 fails; the caller gets the error and no
    // partial list.
    service.failOnCall = 2;
    EXPECT_THROW((void)syncWait(clientruntime::asyncCompactMap(service.paginator({}), Items())), Unavailable);
}

} // namespace pipelinetest::paginators
