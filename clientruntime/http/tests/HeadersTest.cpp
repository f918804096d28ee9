/*
 * Exercises the header list, its entries, and the masking of secret values in logs. Tests edit a
 * list one entry at a time or whole, then compare the result with expected vectors of entries.
 * Lookups ignore letter case, while equality of entries and lists counts it. A copy shares its
 * source's lock, and shares the entries until one side changes, so many tests edit one side and
 * check that the other stays as it was. The concurrency tests at the end look for lost edits,
 * disagreeing locks and deadlocks.
 */
#include "clientruntime/Headers.h"
#include "clientruntime/LogMasking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace clientruntime;

using Texts = std::vector<std::string>;

// Two rules that differ: equality needs the exact name and the same values in any order, whereas
// ordering looks at the name alone.
TEST(Header, EqualityHashingAndOrder) {
    EXPECT_EQ(Header("A", Texts{"1", "2"}), Header("A", Texts{"2", "1"})) << "values in any order";
    // Equal entries must hash alike or a hash container would keep both, so the hash cannot depend
    // on the order of values.
    EXPECT_EQ(std::hash<Header>{}(Header("A", Texts{"1", "2"})), std::hash<Header>{}(Header("A", Texts{"2", "1"})));
    EXPECT_NE(Header("A", "1"), Header("a", "1")) << "letter case counts";
    // Repeated values count: comparing the values as plain sets would wrongly make these two
    // equal.
    EXPECT_NE(Header("A", Texts{"1", "1"}), Header("A", Texts{"1"}));
    EXPECT_NE(Header("A", Texts{"1", "2"}), Header("A", Texts{"1", "3"}));

    // Names compare by character code: "B" is 66 and "a" is 97, so "B" comes first, although an
    // alphabetical order that ignored case would put it second.
    EXPECT_LT(Header("B", "x"), Header("a", "x")) << "capitals sort first";
    EXPECT_FALSE(Header("A", "1") < Header("A", "2"));
    // This and the next check hold for the same pair because the names tie. Neither entry is less
    // than the other, yet they are not equal, so sorting code must not take a tie for equality.
    EXPECT_LE(Header("A", "1"), Header("A", "2"));
    EXPECT_GE(Header("A", "1"), Header("A", "2"));
    EXPECT_GT(Header("b", "x"), Header("a", "x"));
}

TEST(Headers, AddMergesNamesOfAnyLetterCase) {
    Headers headers;
    EXPECT_TRUE(headers.isEmpty());
    headers.add("Content-Type", "text/plain");
    headers.add("content-type", "charset=utf-8");
    // An entry without values is still an entry. It counts towards the 2 below and gives "" and an
    // empty vector, while an absent name gives nullopt.
    headers.add(Header("Accept", Texts{}));
    ASSERT_EQ(headers.count(), 2u);
    // The entry keeps the letter case of its first add, and later values go to the end.
    EXPECT_EQ(headers.headers()[0], Header("Content-Type", Texts{"text/plain", "charset=utf-8"}));
    // value joins with a bare comma; the debug description further down uses a comma and a space.
    EXPECT_EQ(headers.value("CONTENT-TYPE"), "text/plain,charset=utf-8");
    EXPECT_EQ(headers.values("content-TYPE"), (Texts{"text/plain", "charset=utf-8"}));
    EXPECT_EQ(headers.value("Accept"), "") << "an entry without values";
    EXPECT_EQ(headers.values("Accept"), Texts{});
    EXPECT_EQ(headers.value("Missing"), std::nullopt);
    EXPECT_EQ(headers.values("Missing"), std::nullopt);
    EXPECT_FALSE(headers.isEmpty());

    // Names outside ASCII match through their Unicode lower-case forms; the Kelvin sign's is "k".
    headers.add("X-\u00c9T\u00c9", "1");
    headers.add("x-\u00e9t\u00e9", "2");
    headers.add("X-\u212aey", "3");
    // The two accented spellings merged into one entry, as did nothing else here: with
    // Content-Type, Accept and the Kelvin name the list holds 4.
    EXPECT_EQ(headers.value("X-\u00c9t\u00e9"), "1,2");
    EXPECT_EQ(headers.value("x-key"), "3");
    EXPECT_EQ(headers.value("X-KEYS"), std::nullopt);
    EXPECT_EQ(headers.count(), 4u);
}

TEST(Headers, NamesMatchAsTheirLowerCaseForms) {
    struct Case {
        const char *stored;
        const char *asked;
        bool matches;
    };
    // The Kelvin sign takes three bytes in UTF-8 and "k" takes one, so matching names can differ
    // in byte length. A difference in length rules out a match only when both names are ASCII.
    const Case cases[] = {
        {"X-Kexo-Stowasession-Token", "x-kexo-stowasession-token", true},
        {"X-Kexo-Stowasession-Token", "x-kexo-stowasession-tokem", false},
        {"X-Kexo-Header", "X-Kexo-Header-1", false},
        {"X-Kexo-Header-1", "X-Kexo-Header", false},
        {"ABC@[XYZ", "abc@[xyz", true},
        {"ABC@[XYZ", "abc`{xyz", false}, // the neighbours of the letters are not letters
        {"X-Kexo-Header\u00e9", "x-kexo-header\u00c9", true},
        {"Accept", "Accept\u212a", false},
        {"X-\u212aey-Long-Name-Here", "x-key-long-name-here", true},
        {"", "", true},
        {"", "a", false},
        // Every length up to 17 bytes, with the one differing byte first, in the middle and last.
        {"a", "A", true},
        {"a", "b", false},
        {"Ab", "aB", true},
        {"Ab", "Bb", false},
        {"Ab", "Ac", false},
        {"Abc", "aBC", true},
        {"Abc", "Aac", false},
        {"Host", "HOST", true},
        {"Host", "Hpst", false},
        {"Accept", "ACCEPT", true},
        {"Accept", "Acdept", false},
        {"Accept", "Accepu", false},
        {"X-Meta1", "x-meta1", true},
        {"X-Meta1", "X-Meta2", false},
        {"X-Meta-1", "x-META-1", true},
        {"X-Meta-1", "Y-Meta-1", false},
        {"X-Meta-10", "x-meta-10", true},
        {"X-Meta-10", "X-Meta-11", false},
        {"X-Meta-10", "X-Neta-10", false},
        {"Content-Encoding", "content-encodinG", true},
        {"Content-Encoding", "Content-Encodinh", false},
        {"Content-Encoding", "Content-Fncoding", false},
        {"Content-Encodings", "CONTENT-ENCODINGS", true},
        {"Content-Encodings", "Content-Encodingt", false},
        // An ASCII name against a text beyond ASCII of its length or of another one.
        {"Abc", "\u212a", false},
        {"k", "\u212a", true},
        {"Key-Name", "\u212aey-Name", true},
        {"X-Key-Name", "X-\u212aey-Name", true},
        {"X-Kex-Name", "X-\u212aey-Name", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.asked);
        Headers headers;
        headers.add(c.stored, "1");
        EXPECT_EQ(headers.exists(c.asked), c.matches);
        // The same question asked through add: a match merges into the one entry, a mismatch makes
        // a second. exists and add must agree on every row.
        headers.add(c.asked, "2");
        EXPECT_EQ(headers.count(), c.matches ? 1u : 2u);
    }
}

TEST(Headers, UpdateRemoveAndAddAllWithRepeatedNames) {
    Headers headers;
    headers.add("Content-Type", "a");
    headers.add("Content-Type", "b");
    headers.add("X-Other", "o");
    // Both values, a and b, give way to c. The entry keeps its place before X-Other but takes the
    // name as spelled in this call.
    headers.update("content-type", "c");
    EXPECT_EQ(headers.headers(), (std::vector<Header>{Header("content-type", "c"), Header("X-Other", "o")}))
        << "replaced in place, in the given letter case";
    headers.update(Header("X-New", Texts{"1", "2"}));
    EXPECT_EQ(headers.headers().back(), Header("X-New", Texts{"1", "2"})) << "appended without a match";

    Headers other;
    other.add("Content-Type", "d");
    // The entry is appended as it stands, so content-type and Content-Type now sit side by side.
    // add would have merged them. Lookups by name gather the values of both in list order, giving
    // c, d.
    headers.addAll(other);
    EXPECT_EQ(headers.count(), 4u) << "addAll does not merge";
    EXPECT_EQ(headers.values("CONTENT-TYPE"), (Texts{"c", "d"}));
    headers.update("Content-Type", Texts{"e"});
    EXPECT_EQ(headers.values("content-type"), (Texts{"e", "d"})) << "only the first entry is updated";
    // Takes away the entry holding e, so the one holding d answers from now on, and the count goes
    // from 4 to 3. Clearing a repeated name takes one call per entry.
    headers.remove("CONTENT-type");
    EXPECT_TRUE(headers.exists("content-type")) << "only the first entry is removed";
    EXPECT_EQ(headers.values("content-type"), Texts{"d"});
    headers.remove("absent");
    EXPECT_EQ(headers.count(), 3u);

    // Source and target are the same list, so the number of entries to append must be settled
    // before it grows: 3 become 6, with no endless loop.
    headers.addAll(headers);
    EXPECT_EQ(headers.count(), 6u) << "a list appended to itself doubles";
    headers.setHeaders({Header("Only", "1")});
    EXPECT_EQ(headers.headers(), std::vector<Header>{Header("Only", "1")});
    EXPECT_EQ(headers.takeHeaders(), std::vector<Header>{Header("Only", "1")});
    EXPECT_TRUE(headers.isEmpty()) << "taking the entries leaves the list empty";
    headers.add("After", "2");
    EXPECT_EQ(headers.value("after"), "2") << "the list stays usable";

    // The map constructors add pair by pair.
    EXPECT_EQ(
        Headers(std::map<std::string, std::string>{{"A", "1"}, {"a", "2"}}).headers(),
        std::vector<Header>{Header("A", Texts{"1", "2"})});
    // A name mapped to several values becomes one entry that keeps their order.
    EXPECT_EQ(Headers(std::map<std::string, Texts>{{"B", {"1", "2"}}}).value("b"), "1,2");
}

// Lists compare by what their dictionaries hold: the order of entries and of values does not
// matter, but the spelling of names does.
TEST(Headers, DictionaryEqualityAndHashing) {
    Headers ab;
    ab.add("A", "1");
    ab.add("B", "2");
    Headers ba;
    ba.add("B", "2");
    ba.add("A", "1");
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(std::hash<Headers>{}(ab), std::hash<Headers>{}(ba));

    Headers valuesInOrder;
    valuesInOrder.add("A", Texts{"1", "2"});
    Headers valuesReversed;
    valuesReversed.add("A", Texts{"2", "1"});
    EXPECT_EQ(valuesInOrder, valuesReversed);
    EXPECT_EQ(std::hash<Headers>{}(valuesInOrder), std::hash<Headers>{}(valuesReversed));

    // Lookups by name answer the same for this list as for ab, yet the two are unequal, because
    // equality uses exact names.
    Headers lower;
    lower.add("a", "1");
    lower.add("B", "2");
    EXPECT_NE(ab, lower) << "\"A\" and \"a\" are different entries";
    Headers more = ab;
    more.add("C", "3");
    EXPECT_NE(ab, more);
    // Six lists leave four: ab equals ba, the two value orders are equal, and lower and more stand
    // alone. This needs hash and equality to agree.
    std::unordered_set<Headers> set = {ab, ba, valuesInOrder, valuesReversed, lower, more};
    EXPECT_EQ(set.size(), 4u);

    Headers mixed;
    // Built with addAll so that A, a and A stay three entries; add would have merged them. The
    // dictionary then groups by exact name: A gets 1 and 3, a keeps 2.
    mixed.add("A", "1");
    mixed.addAll(Headers(std::map<std::string, std::string>{{"a", "2"}}));
    mixed.addAll(Headers(std::map<std::string, std::string>{{"A", "3"}}));
    EXPECT_EQ(mixed.dictionary(), (std::map<std::string, Texts>{{"A", {"1", "3"}}, {"a", {"2"}}}));
}

TEST(Headers, CopiesShareTheLockButNotTheEntries) {
    Headers original;
    original.add("A", "1");
    Headers copy = original;
    copy.add("B", "2");
    // The source is edited after the copy was made, so a copy that still looked at the source's
    // entries would now read "changed".
    original.update("A", "changed");
    EXPECT_EQ(original.headers(), std::vector<Header>{Header("A", "changed")});
    EXPECT_EQ(copy.headers(), (std::vector<Header>{Header("A", "1"), Header("B", "2")}));
    EXPECT_EQ(copy.lock(), original.lock());
    // Lists made independently must have different locks, otherwise unrelated lists would wait on
    // each other.
    EXPECT_NE(Headers().lock(), original.lock());

    Headers moved = std::move(copy);
    EXPECT_EQ(moved.count(), 2u);
    copy.add("C", "3"); // a moved-from list stays usable
    EXPECT_EQ(copy.value("c"), "3");
}

// A fresh list makes its lock on first need: whatever was done to it before (reads and edits that change nothing),
// a copy shares the source's lock, and each side keeps its own entries.
TEST(Headers, AFreshListSharesItsLockWithCopiesWhateverCameFirst) {
    using Step = std::function<void(Headers &)>;
    // Each step may touch the list but must leave it without entries, since the shared checks
    // below expect an empty source.
    const std::vector<std::pair<const char *, Step>> firsts{
        {"nothing", [](Headers &) {}},
        {"reads",
         [](Headers &h) {
             EXPECT_FALSE(h.values("A").has_value());
             EXPECT_FALSE(h.value("A").has_value());
             EXPECT_FALSE(h.exists("A"));
             EXPECT_TRUE(h.isEmpty());
             EXPECT_EQ(h.count(), 0u);
             EXPECT_TRUE(h.headers().empty());
             EXPECT_TRUE(h.sharedHeaders().empty());
             EXPECT_TRUE(h.dictionary().empty());
             h.forEach([](const Header &) { ADD_FAILURE() << "no entries"; });
             EXPECT_EQ(h, Headers());
         }},
        {"edits that change nothing",
         [](Headers &h) {
             h.remove("A");
             h.setHeaders({});
             h.setSharedHeaders({});
             h.addAll(Headers());
             EXPECT_TRUE(h.takeHeaders().empty());
         }},
        {"a move out", [](Headers &h) { Headers moved = std::move(h); }},
        {"assigned a fresh list", [](Headers &h) { h = Headers(); }},
        {"reserve", [](Headers &h) { h.reserve(4); }},
    };
    for (const auto &[name, first] : firsts) {
        SCOPED_TRACE(name);
        Headers source;
        // The step runs before the first copy and before lock() is called here, so the copy itself
        // has to make the lock if the step did not.
        first(source);
        Headers copy(source);
        // Starts with an entry of its own, so the assignment has to replace existing contents and
        // not merely fill an empty list.
        Headers assigned;
        assigned.add("Old", "1");
        assigned = source;
        ASSERT_NE(source.lock(), nullptr);
        EXPECT_EQ(copy.lock(), source.lock());
        EXPECT_EQ(assigned.lock(), source.lock());
        EXPECT_NE(Headers().lock(), source.lock());
        EXPECT_TRUE(assigned.isEmpty());
        // All three lists now share one lock. The edits come one after another, with the source
        // last, to show that sharing a lock does not mean sharing entries.
        copy.add("A", "1");
        assigned.add("B", "2");
        EXPECT_TRUE(source.isEmpty());
        source.add("C", "3");
        EXPECT_EQ(copy.headers(), std::vector<Header>{Header("A", "1")});
        EXPECT_EQ(assigned.headers(), std::vector<Header>{Header("B", "2")});
        EXPECT_EQ(source.headers(), std::vector<Header>{Header("C", "3")});
    }

    // A fresh list moved keeps sharing nothing with its source: both stay usable, each with its own entries.
    Headers from;
    Headers to = std::move(from);
    from.add("A", "1");
    to.add("B", "2");
    EXPECT_EQ(from.headers(), std::vector<Header>{Header("A", "1")});
    EXPECT_EQ(to.headers(), std::vector<Header>{Header("B", "2")});
}

// A list taken whole (a copy, addAll into an empty list, or its shared headers set into another) shares the entries
// until one side changes them: each change, by any operation, stays on its side.
TEST(Headers, AddAllIntoAListWithoutALockTakesTheOthersAndAListWithOneKeepsIt) {
    // addAll settles which lock the receiving list uses. One without a lock adopts the source's;
    // one whose lock was already handed out must keep it, since a holder of the old lock would
    // otherwise no longer exclude users of the list.
    Headers source;
    source.add("A", "1");
    Headers fresh;
    fresh.addAll(source);
    EXPECT_EQ(fresh.lock(), source.lock()) << "as a copy would, rather than one of its own";
    Headers locked;
    // Calling lock() is what makes the lock, so from here on the list is no longer fresh.
    const std::shared_ptr<std::recursive_mutex> own = locked.lock();
    locked.addAll(source);
    EXPECT_EQ(locked.lock(), own);
    // The three lists may still share the entry for A at this point. The edit must give fresh its
    // own entries and leave the other two with a count of 1.
    fresh.add("B", "2");
    EXPECT_EQ(source.count(), 1u);
    EXPECT_EQ(locked.count(), 1u);
}

// Runs 8 changes after 3 ways of taking the entries, on either side: 48 combinations, each
// starting from new lists that hold only A with value 1.
TEST(Headers, EntriesTakenWholeStayEachSidesOwn) {
    using Change = std::function<void(Headers &)>;
    // Each change must leave something other than the starting entry, or the last check fails.
    // Reserving alone changes no entry, so it is paired with an add. A new operation that edits
    // the list belongs here too.
    const std::vector<std::pair<const char *, Change>> changes{
        {"add", [](Headers &h) { h.add("a", "2"); }},
        {"update", [](Headers &h) { h.update("A", "2"); }},
        {"remove", [](Headers &h) { h.remove("A"); }},
        {"addAll",
         [](Headers &h) {
             h.addAll(Headers(std::map<std::string, std::string>{{"B", "3"}}));
         }},
        {"setHeaders", [](Headers &h) { h.setHeaders({Header("C", "4")}); }},
        {"setSharedHeaders", [](Headers &h) { h.setSharedHeaders({std::make_shared<const Header>("C", "4")}); }},
        {"takeHeaders", [](Headers &h) { EXPECT_EQ(h.takeHeaders(), std::vector<Header>{Header("A", "1")}); }},
        {"reserve and add",
         [](Headers &h) {
             h.reserve(8);
             h.add("D", "5");
         }},
    };
    enum class Taking { copy, addAll, sharedHeaders };
    const std::vector<Header> before{Header("A", "1")};
    for (const auto &[name, change] : changes) {
        for (const Taking taking : {Taking::copy, Taking::addAll, Taking::sharedHeaders}) {
            SCOPED_TRACE(
                std::string(name) + (taking == Taking::copy     ? " after a copy"
                                     : taking == Taking::addAll ? " after addAll"
                                                                : " after setSharedHeaders"));
            // Both directions matter: a source that went on writing into shared entries would
            // alter the taker, just as the taker could alter the source.
            for (const bool changeSource : {false, true}) {
                Headers source;
                source.add("A", "1");
                Headers taker;
                if (taking == Taking::addAll) {
                    taker.addAll(source);
                } else if (taking == Taking::sharedHeaders) {
                    taker.setSharedHeaders(source.sharedHeaders());
                    EXPECT_NE(taker.lock(), source.lock()) << "the headers are shared, not the lock";
                } else {
                    taker = source;
                }
                Headers &changed = changeSource ? source : taker;
                const Headers &kept = changeSource ? taker : source;
                change(changed);
                EXPECT_EQ(kept.headers(), before);
                // Guards the check above, which would also pass if the change had done nothing.
                EXPECT_NE(changed.headers(), before);
            }
        }
    }
}

TEST(Headers, ForEachAndReserveLeaveTheEntriesAsTheyAre) {
    Headers headers;
    headers.reserve(4);
    EXPECT_TRUE(headers.isEmpty());
    EXPECT_EQ(headers, Headers());
    headers.add("B", "1");
    // An entry without values must be visited too and not skipped.
    headers.add("a", std::vector<std::string>{});
    // Merges into B, so the visit sees two entries and not three: B with 1 and 2, then a.
    headers.add("b", "2");
    headers.reserve(1); // fewer than it holds
    std::vector<Header> seen;
    headers.forEach([&](const Header &header) {
        seen.push_back(header);
        // The list's lock is recursive, so a read made by the visiting thread does not block even
        // if the lock is held during the visit.
        EXPECT_TRUE(headers.exists(header.name)); // the list may be read meanwhile
    });
    EXPECT_EQ(
        seen,
        (std::vector<Header>{
            Header("B", std::vector<std::string>{"1", "2"}), Header("a", std::vector<std::string>{})}));
    EXPECT_EQ(seen, headers.headers());
}

TEST(LogMasking, SecretHeadersAndQueryItemsInAnyLetterCase) {
    struct Case {
        const char *name;
        bool secret;
    };
    // The whole name has to match, so Cookies is not secret. The signature name is not secret as a
    // header, yet it is as a query item in the table below.
    const Case headers[] = {
        {"Authorization", true},
        {"authorization", true},
        {"PROXY-AUTHORIZATION", true},
        {"Cookie", true},
        {"set-cookie", true},
        {"X-Kexo-Security-Token", true},
        {"x-kexo-stowasession-token", true},
        {"Coo\u212aie", true}, // what a header list finds under "cookie"
        {"Content-Type", false},
        {"X-Kexo-Date", false},
        {"Cookies", false},
        {"X-Kexo-Signature", false},
    };
    for (const auto &c : headers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSecretHeader(c.name), c.secret);
        EXPECT_EQ(loggedHeaderValue(c.name, "v"), c.secret ? "***" : "v");
    }
    // The names are percent-decoded before comparison: %2D is a hyphen, so the encoded spelling
    // must not slip past the masking. Authorization is secret only as a header.
    const Case queries[] = {
        {"X-Kexo-Signature", true},
        {"x-kexo-signature", true},
        {"X-KEXO-SECURITY-TOKEN", true},
        {"X%2DKexo-Signature", true},
        {"X-Kexo-Credential", false},
        {"Signature", false},
        {"Authorization", false},
    };
    for (const auto &c : queries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSecretQueryItem(c.name), c.secret);
        EXPECT_EQ(loggedQueryValue(c.name, "v"), c.secret ? "***" : "v");
    }
}

// The debug text printed by request and response logs: every value of a secret header is masked.
TEST(Headers, DebugDescriptionMasksSecrets) {
    // Entries print sorted by character code, which puts the lower-case authorization last though
    // it was added second. Each secret value gets its own mask, so two cookies show as two masks:
    // the log tells how many values there are but not what they hold.
    Headers headers;
    headers.add("Content-Type", Texts{"text/plain", "charset=utf-8"});
    headers.add("authorization", "Bearer eyJ.secret");
    headers.add("Cookie", Texts{"session=s3cr3t", "csrf=t0k3n"});
    headers.add("X-Kexo-Security-Token", "FQoG");
    EXPECT_EQ(
        headers.debugDescription(),
        "Content-Type: text/plain, charset=utf-8, \n"
        "Cookie: ***, ***, \n"
        "X-Kexo-Security-Token: ***, \n"
        "authorization: ***");
    EXPECT_EQ(Headers().debugDescription(), "");
}

// One list edited and read by several threads, and a copy (sharing its lock) edited beside it.
TEST(HeadersConcurrency, ThreadsAddUpdateAndReadOneList) {
    Headers list;
    // Copied before the threads start, so both lists use one lock and edits to either contend for
    // it.
    Headers copy = list;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. The lists are captured by reference, which holds because the threads are
        // joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                list.add("X-Thread-" + std::to_string(t), std::to_string(i));
                // All three writers update the same name, and an update replaces, so the copy must
                // end with one entry however the threads interleave.
                copy.update("X-Copy", std::to_string(i));
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            (void)list.value("x-thread-0");
            // Comparing and printing go through the whole growing list, so they run only every
            // 50th round, 40 times in all.
            if (i % 50 == 0) {
                (void)(list == copy);
                (void)list.debugDescription();
            }
        }
    });
    for (auto &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 3; ++t) {
        // Each thread added 2000 values under its own name; an edit lost to a race would leave
        // fewer.
        EXPECT_EQ(list.values("X-THREAD-" + std::to_string(t))->size(), std::size_t(kRounds));
    }
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(copy.count(), 1u);
}

// Threads that first edit or copy one fresh list at the same moment make it one lock between them: no edit is lost
// and every copy shares the lock the list ends with.
TEST(HeadersConcurrency, ThreadsFirstNeedingAFreshListsLockAgreeOnOne) {
    constexpr int kThreads = 4;
    // The moment when no lock exists yet happens once per list, so each round starts with a new
    // one to give the race many chances.
    for (int round = 0; round < 200; ++round) {
        Headers list;
        // Holds each thread until all four have arrived, so that their first uses of the list fall
        // close together.
        std::latch start(kThreads);
        // One slot per thread, sized in advance: each thread writes only its own and the test
        // reads them after joining, so the vector needs no lock.
        std::vector<std::shared_ptr<std::recursive_mutex>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Even threads edit the list and odd ones copy it, so both ways of first needing a
                // lock compete. Threads 0 and 2 add one name each, which is the count of 2 checked
                // below.
                if (t % 2 == 0) {
                    list.add("X-" + std::to_string(t), "v");
                    seen[t] = list.lock();
                } else {
                    // This copy may hold no, one or two entries depending on timing, so only its
                    // lock is compared.
                    const Headers copy(list);
                    seen[t] = copy.lock();
                }
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
        ASSERT_NE(list.lock(), nullptr);
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(seen[t], list.lock()) << "thread " << t << " in round " << round;
        }
        ASSERT_EQ(list.count(), std::size_t(kThreads / 2)) << "round " << round;
    }
}

// addAll and equality read the second list under its own lock only, so the two roles crossed never deadlock.
TEST(HeadersConcurrency, CrossedAddAllAndEqualityNeverBlock) {
    Headers first;
    Headers second;
    first.add("A", "1");
    second.add("B", "2");
    // The first list is the one edited, the second is only read. Holding the first lock while
    // waiting for the second would deadlock once another thread ran with the lists exchanged.
    auto run = [](Headers &mine, Headers &other) {
        for (int i = 0; i < 500; ++i) {
            mine.addAll(other);
            (void)(mine == other);
            // Cuts the list back to one entry each round; otherwise the two lists would keep
            // appending each other's entries and grow without bound.
            mine.setHeaders({Header("A", "1")});
        }
    };
    auto one = std::async(std::launch::async, [&] { run(first, second); });
    auto two = std::async(std::launch::async, [&] { run(second, first); });
    // The wait is bounded so that a deadlock is reported as a failure; otherwise it ends as soon
    // as the thread finishes.
    ASSERT_EQ(one.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlocked";
    ASSERT_EQ(two.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlocked";
}

} // namespace
