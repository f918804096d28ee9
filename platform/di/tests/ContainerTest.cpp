/*
 * Checks the container's scopes, named lookups, replacement, cycle detection and recovery after
 * failure, then the assembler's call order and the shortened type names. Most container tests
 * register small factories and compare the shared pointers that come back, since pointer equality
 * shows whether an instance was shared or made anew. The tree of a root, two branches and a common
 * leaf is the fixture for the scope tests.
 */
#include "platform/di/Container.h"
#include "platform/di/Assembler.h"
#include "platform/di/CircularDependencyError.h"
#include "platform/di/TypeName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::di::Assembler;
using platform::di::Assembly;
using platform::di::Container;
using platform::di::ObjectScope;
using platform::di::Resolver;

// The interface under which Leaf is registered, so that resolving goes through the conversion from
// a derived shared pointer to the service type.
struct ILeaf {
    virtual ~ILeaf() = default;
};
struct Leaf : ILeaf {};

// Two branches that both need the leaf: within one resolution they must share it.
struct Left {
    std::shared_ptr<ILeaf> leaf;
};
struct Right {
    std::shared_ptr<ILeaf> leaf;
};
struct Root {
    std::shared_ptr<Left> left;
    std::shared_ptr<Right> right;
};

// Only the leaf's scope varies; the branches and the root keep the container's default, which is
// graph in the tests that call this. The factories can be registered in any order, because none of
// them runs before the first resolve.
void registerTree(Container &c, ObjectScope leafScope) {
    c.registerService<ILeaf>([](Resolver &) { return std::make_shared<Leaf>(); }).inObjectScope(leafScope);
    c.registerService<Left>([](Resolver &r) { return std::make_shared<Left>(Left{r.resolve<ILeaf>()}); });
    c.registerService<Right>([](Resolver &r) { return std::make_shared<Right>(Right{r.resolve<ILeaf>()}); });
    c.registerService<Root>([](Resolver &r) {
        return std::make_shared<Root>(Root{r.resolve<Left>(), r.resolve<Right>()});
    });
}

TEST(Container, GraphScopeSharesOneInstanceWithinAResolution) {
    Container c;
    registerTree(c, ObjectScope::graph);
    auto root = c.resolve<Root>();
    // A fatal assertion, because the next line dereferences these pointers.
    ASSERT_TRUE(root && root->left && root->right && root->left->leaf);
    EXPECT_EQ(root->left->leaf, root->right->leaf);
}

TEST(Container, GraphScopeMakesANewInstancePerTopLevelResolution) {
    Container c;
    registerTree(c, ObjectScope::graph);
    auto first = c.resolve<Root>();
    auto second = c.resolve<Root>();
    // The pointers in first keep its objects alive, so a new object cannot reuse their address and
    // make the comparison misleading.
    EXPECT_NE(first, second);
    EXPECT_NE(first->left->leaf, second->left->leaf);
    // Each call here is a top-level resolution of its own, so even the bare leaf is made twice.
    EXPECT_NE(c.resolve<ILeaf>(), c.resolve<ILeaf>());
}

TEST(Container, ContainerScopeMakesOneInstanceForTheContainersLife) {
    Container c;
    registerTree(c, ObjectScope::container);
    auto first = c.resolve<Root>();
    auto second = c.resolve<Root>();
    // The root is still in graph scope and is made twice, while both roots hold the same leaf.
    EXPECT_NE(first, second);
    // Compares the left branch of one tree with the right branch of the other, which covers
    // sharing across branches and across resolutions at once.
    EXPECT_EQ(first->left->leaf, second->right->leaf);
    EXPECT_EQ(c.resolve<ILeaf>(), first->left->leaf);
}

// Eight threads ask for a service that has not been built yet. The container holds its lock while
// the factory runs, so the first thread builds the instance and the other seven find it kept.
TEST(Container, ContainerScopeIsCreatedOnceUnderConcurrentFirstResolution) {
    Container c;
    std::atomic<int> made{0};
    c.registerService<ILeaf>([&](Resolver &) {
         ++made;
         // Gives the other threads a chance to arrive while the instance is half made, which is
         // when a second construction could happen.
         std::this_thread::yield();
         return std::make_shared<Leaf>();
     }).inObjectScope(ObjectScope::container);
    std::vector<std::shared_ptr<ILeaf>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own element of a vector that is already at full size, so the
        // writes need no lock.
        threads.emplace_back([&, i] { seen[i] = c.resolve<ILeaf>(); });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(made.load(), 1);
    for (const auto &s : seen) {
        EXPECT_EQ(s, seen.front());
    }
}

// The name is part of the lookup key, so a request has to match both type and name. A miss gives a
// null pointer, not an exception.
TEST(Container, UnregisteredTypeYieldsNothing) {
    Container c;
    EXPECT_EQ(c.resolve<ILeaf>(), nullptr);
    c.registerService<ILeaf>([](Resolver &) { return std::make_shared<Leaf>(); }, "named");
    EXPECT_EQ(c.resolve<ILeaf>(), nullptr) << "a named registration does not answer the unnamed request";
    EXPECT_NE(c.resolve<ILeaf>("named"), nullptr);
    EXPECT_EQ(c.resolve<ILeaf>("other"), nullptr);
}

TEST(Container, RegisteringRunsNoFactoryAndALaterRegistrationReplaces) {
    Container c;
    int runs = 0;
    // The counter must stay at 0 to the end: this factory is neither run on registration nor after
    // the second registration has taken its place.
    c.registerService<int>([&](Resolver &) {
        ++runs;
        return std::make_shared<int>(1);
    });
    EXPECT_EQ(runs, 0);
    c.registerService<int>([](Resolver &) { return std::make_shared<int>(2); });
    EXPECT_EQ(*c.resolve<int>(), 2);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(c.isRegistered<int>());
    EXPECT_FALSE(c.isRegistered<double>());
}

// No inObjectScope call follows the registration, so the scope can only come from the constructor
// argument.
TEST(Container, DefaultScopeAppliesToNewRegistrations) {
    Container c(ObjectScope::container);
    c.registerService<ILeaf>([](Resolver &) { return std::make_shared<Leaf>(); });
    EXPECT_EQ(c.resolve<ILeaf>(), c.resolve<ILeaf>());
}

struct Chicken {};
struct Egg {};

// Chicken's factory asks for Egg, whose factory asks for Chicken while that key is still under
// construction, so the third call throws. The error therefore names Chicken, the service asked for
// twice.
TEST(Container, CircularDependencyIsReportedNotRecursedForever) {
    Container c;
    c.registerService<Chicken>([](Resolver &r) {
        (void)r.resolve<Egg>();
        return std::make_shared<Chicken>();
    });
    c.registerService<Egg>([](Resolver &r) {
        (void)r.resolve<Chicken>();
        return std::make_shared<Egg>();
    });
    EXPECT_THROW((void)c.resolve<Chicken>(), platform::di::CircularDependencyError);
    // Resolving a second time must give the same error, which also shows that the first failure
    // left the container usable.
    try {
        (void)c.resolve<Chicken>();
    } catch (const platform::core::Error &error) {
        EXPECT_EQ(error.description(), "Circular dependency while resolving Chicken");
    } catch (...) {
        ADD_FAILURE() << "not derived from the one error base";
    }
    // A failed resolution leaves no half-built graph behind.
    c.registerService<Egg>([](Resolver &) { return std::make_shared<Egg>(); });
    // Had the throw left Chicken marked as under construction, this call would report a cycle
    // again although Egg no longer needs Chicken.
    EXPECT_NE(c.resolve<Chicken>(), nullptr);
}

TEST(Container, FactoryFailurePropagatesAndTheNextResolutionStartsAfresh) {
    Container c;
    bool fail = true;
    // The return type is spelled out because registerService requires a result convertible to a
    // pointer to the service.
    c.registerService<ILeaf>([&](Resolver &) -> std::shared_ptr<ILeaf> {
        if (fail) {
            throw std::runtime_error("no leaf");
        }
        return std::make_shared<Leaf>();
    });
    EXPECT_THROW((void)c.resolve<ILeaf>(), std::runtime_error);
    fail = false;
    EXPECT_NE(c.resolve<ILeaf>(), nullptr);
}

// Writes each call to a log owned by the test, which has to outlive the assembly because only a
// reference is held. Its registration uses its own name as the key, so several of these can fill
// one container side by side.
struct RecordingAssembly : Assembly {
    RecordingAssembly(std::string name, std::vector<std::string> &log) : name(std::move(name)), log(log) {}
    void assemble(Container &container) override {
        log.push_back("assemble " + name);
        container.registerService<std::string>(
            [n = name](Resolver &) { return std::make_shared<std::string>(n); }, name);
    }
    void loaded(Resolver &resolver) override {
        // Every assembly has assembled by now, so the last one's registration is visible to the first.
        log.push_back("loaded " + name + " sees " + (resolver.resolve<std::string>("c") ? "c" : "nothing"));
    }
    std::string name;
    std::vector<std::string> &log;
};

// The first assembly can see "c" in loaded() only if all three have assembled before, so the log
// proves the two passes as well as the order within each.
TEST(Assembler, AssemblesInListOrderThenCallsLoadedInListOrder) {
    std::vector<std::string> log;
    auto container = std::make_shared<Container>();
    Assembler assembler(
        container,
        {std::make_shared<RecordingAssembly>("a", log),
         std::make_shared<RecordingAssembly>("b", log),
         std::make_shared<RecordingAssembly>("c", log)});
    EXPECT_EQ(
        log,
        (std::vector<std::string>{
            "assemble a", "assemble b", "assemble c", "loaded a sees c", "loaded b sees c", "loaded c sees c"}));
    EXPECT_EQ(*assembler.resolver().resolve<std::string>("b"), "b");
    EXPECT_EQ(assembler.container(), container);
}

namespace deep::inner {
struct IThing {};
template <class T> struct Box {};
} // namespace deep::inner

TEST(TypeName, DropsNamespacesButKeepsTemplateArguments) {
    EXPECT_EQ(platform::di::unqualifiedTypeName<deep::inner::IThing>(), "IThing");
    // Only the qualifiers outside the angle brackets are dropped. The argument keeps its full
    // name, including the unnamed namespace that encloses these tests.
    EXPECT_EQ(
        platform::di::unqualifiedTypeName<deep::inner::Box<deep::inner::IThing>>(),
        "Box<(anonymous namespace)::deep::inner::IThing>");
    EXPECT_EQ(platform::di::unqualifiedTypeName<int>(), "int");
}

} // namespace
