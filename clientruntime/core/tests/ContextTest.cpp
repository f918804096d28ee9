#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/LogAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;

const AttributeKey<int> kCount("count");
const AttributeKey<std::string> kCountAsText("count");
const AttributeKey<std::string> kRegion("region");

class SilentAgent final : public LogAgent {
public:
    const std::string &name() const override { return name_; }
    void
    log(LogAgentLevel,
        Deferred<std::string>,
        Deferred<std::optional<Metadata>>,
        Deferred<std::string>,
        std::string_view,
        std::string_view,
        std::uint64_t) const override {}

private:
    std::string name_ = "silent";
};

TEST(Attributes, AnEntryIsFoundByNameAndReadOnlyAsItsOwnType) {
    Attributes bag;
    EXPECT_EQ(bag.size(), 0u);
    EXPECT_EQ(bag.get(kCount), std::nullopt);
    EXPECT_FALSE(bag.contains(kRegion));

    bag.set(kCount, 7);
    EXPECT_EQ(bag.get(kCount), 7);
    EXPECT_TRUE(bag.contains(kCount));
    EXPECT_EQ(bag.get(kCountAsText), std::nullopt); // same name, another type
    EXPECT_FALSE(bag.contains(kCountAsText));
    EXPECT_EQ(bag.get(AttributeKey<long>("count")), std::nullopt); // no conversion between number types

    bag.set(kCountAsText, std::string("seven")); // replaces the integer
    EXPECT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag.get(kCountAsText), "seven");
    EXPECT_FALSE(bag.contains(kCount));

    bag.set(kRegion, std::string("eu-west-1"));
    EXPECT_EQ(bag.size(), 2u);
    bag.set(kRegion, std::nullopt); // absent removes
    EXPECT_EQ(bag.size(), 1u);
    bag.set(AttributeKey<int>("missing"), std::nullopt);
    bag.remove(AttributeKey<int>("missing"));
    EXPECT_EQ(bag.size(), 1u);
    bag.remove(kCount); // by name, whatever the key's type
    EXPECT_EQ(bag.size(), 0u);
}

// Also when either side first asks for room (none, less than it holds, more), which copies the shared entries.
TEST(Attributes, ACopyNeverSeesTheOthersChanges) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
        SCOPED_TRACE(room);
        Attributes original;
        original.set(kCount, 1);
        Attributes copy = original;
        copy.reserve(room);
        EXPECT_EQ(copy.get(kCount), 1);
        copy.set(kCount, 2);
        copy.set(kRegion, std::string("x"));
        EXPECT_EQ(original.get(kCount), 1);
        EXPECT_FALSE(original.contains(kRegion));
        original.reserve(room);
        original.remove(kCount);
        EXPECT_EQ(copy.get(kCount), 2);
        EXPECT_EQ(copy.get(kRegion), "x");
    }
}

TEST(Attributes, AnEmptyBagGivenRoomHoldsNothingUntilSet) {
    Attributes bag;
    bag.reserve(4);
    EXPECT_EQ(bag.size(), 0u);
    EXPECT_FALSE(bag.contains(kCount));
    bag.set(kCount, 3);
    bag.set(kRegion, std::string("r"));
    EXPECT_EQ(bag.size(), 2u);
    EXPECT_EQ(bag.get(kCount), 3);
    EXPECT_EQ(bag.get(kRegion), "r");
}

TEST(Attributes, AnEntryOutlivesTheKeyThatSetItAndAnyKeyOfItsNameFindsIt) {
    const std::vector<std::string> names{"", "short", "a name longer than any text kept inline", "Short"};
    Attributes bag;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const AttributeKey<std::size_t> setter(names[i]);
        bag.set(setter, i);
    }
    const Attributes copy = bag;
    EXPECT_EQ(copy.size(), names.size()) << "names differing in letter case are two";
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A name made afresh, not the text the setter's key held.
        const AttributeKey<std::size_t> reader(std::string(names[i].begin(), names[i].end()));
        EXPECT_EQ(copy.get(reader), i);
    }
    EXPECT_FALSE(copy.contains(AttributeKey<std::size_t>("shor")));
    EXPECT_FALSE(copy.contains(AttributeKey<std::size_t>("short ")));
}

TEST(ContextBuilder, ABuildOfAMovedBuilderTakesItsEntriesAndLeavesItEmpty) {
    ContextBuilder builder;
    builder.with(kCount, 1).with(kRegion, "eu-west-1");
    std::shared_ptr<Context> context = std::move(builder).build();
    EXPECT_EQ(context->get(kCount), 1);
    EXPECT_EQ(context->get(kRegion), "eu-west-1");
    EXPECT_EQ(builder.attributes.size(), 0u); // NOLINT(bugprone-use-after-move): left empty on purpose
    builder.with(kCount, 2);
    EXPECT_EQ(context->get(kCount), 1);
}

TEST(ContextBuilder, StepsChainOnTheSameBuilderAndBuildCopies) {
    ContextBuilder builder;
    ContextBuilder &same = builder.with(kCount, 1).with(kRegion, "eu-west-1");
    EXPECT_EQ(&same, &builder);
    EXPECT_EQ(builder.attributes.size(), 2u);

    std::shared_ptr<Context> context = builder.build();
    EXPECT_EQ(context->get(kCount), 1);
    EXPECT_EQ(context->get(kRegion), "eu-west-1");

    builder.with(kCount, 2);
    context->set(kRegion, std::string("us-east-1"));
    EXPECT_EQ(context->get(kCount), 1);
    EXPECT_EQ(builder.attributes.get(kRegion), "eu-west-1");
    EXPECT_NE(builder.build(), context); // a new context each time
}

TEST(Context, ToBuilderGivesAnIndependentBuilder) {
    std::shared_ptr<Context> context = ContextBuilder().with(kCount, 1).build();
    ContextBuilder builder = context->toBuilder();
    builder.with(kCount, 2).with(kRegion, "x");
    context->set(kCount, 3);
    EXPECT_EQ(context->get(kCount), 3);
    EXPECT_FALSE(context->contains(kRegion));
    EXPECT_EQ(builder.attributes.get(kCount), 2);
    std::shared_ptr<Context> rebuilt = builder.build();
    context->remove(kCount);
    EXPECT_EQ(rebuilt->get(kCount), 2);
}

TEST(Context, TheLoggerIsTheLoggerEntryWhenItIsALogAgent) {
    auto agent = std::make_shared<SilentAgent>();
    EXPECT_EQ(ContextBuilder().withLogger(agent).build()->getLogger(), agent);
    EXPECT_EQ(ContextBuilder().build()->getLogger(), nullptr);
    // An entry of another type under the same name is no logger.
    EXPECT_EQ(ContextBuilder().with(AttributeKey<std::string>("Logger"), "agent").build()->getLogger(), nullptr);
    EXPECT_EQ(
        ContextBuilder().with(AttributeKey<std::shared_ptr<SilentAgent>>("Logger"), agent).build()->getLogger(),
        nullptr);
}

// Readers and writers on four threads: every read sees a whole value that some writer stored, and the last writes
// of each thread are there at the end.
TEST(Context, IsUsedFromSeveralThreadsAtOnce) {
    std::shared_ptr<Context> context = ContextBuilder().with(kRegion, "start").build();
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const AttributeKey<int> own("thread-" + std::to_string(t));
            for (int i = 0; i < kRounds; ++i) {
                context->set(own, i);
                context->set(kRegion, std::string(64, static_cast<char>('a' + t)));
                const std::optional<std::string> region = context->get(kRegion);
                if (!region || (region->size() != 64 && *region != "start") ||
                    region->find_first_not_of(region->front()) != std::string::npos) {
                    ++badReads;
                }
                if (context->get(own) != i) {
                    ++badReads;
                }
                if (i % 7 == 0) {
                    ContextBuilder copy = context->toBuilder();
                    copy.with(own, -1);
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(badReads.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(context->get(AttributeKey<int>("thread-" + std::to_string(t))), kRounds - 1);
    }
}

} // namespace
