/*
 * Pins how JSON elements, single values and structures are read, and how enumeration elements are
 * written. The read tests parse a small object and hand its member "v" to a helper through
 * readV(). Three outcomes are kept apart: a value, nullopt for something absent or unusable, and a
 * ReaderError, which failsAsRequired() narrows to the missing-value case. Colour and Probe are the
 * sample enumeration and structure that the templates are instantiated with.
 */
#include "clients/runners/Enumeration.h"
#include "clients/runners/JSONValues.h"

#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::runners {
namespace {

using clientruntime::ReaderError;
using clientruntime::json::Reader;

class Colour final : public Enumeration<Colour> {
public:
    // sdkUnknown takes index 0, so a known case sits one above its place in the two arrays:
    // "GREEN" is entry 1 and green is 2. A new case must be added at the matching place in all
    // three.
    enum class Case : std::size_t { sdkUnknown, red, green };
    static constexpr std::array<std::string_view, 2> kRawValues{"RED", "GREEN"};
    static constexpr std::array<std::string_view, 2> kCaseNames{"red", "green"};
    using Enumeration::Enumeration;
    // Not explicit, so that a bare Case can stand in a list of Colour, as in the writer test.
    Colour(Case value) : Enumeration(static_cast<std::size_t>(value)) {}
    [[nodiscard]] Case kind() const { return static_cast<Case>(index()); }
};

std::shared_ptr<Reader> parse(std::string_view text) {
    return Reader::from(clientruntime::Data(text.begin(), text.end()));
}

// Reads the member "v" of |json|; the root is kept alive beside the result.
template <typename F> auto readV(std::string_view json, F &&read) {
    const std::shared_ptr<Reader> root = parse(json);
    // The root dies when this returns, so |read| must return a value that does not point into the
    // reader.
    return read(*(*root)["v"]);
}

bool failsAsRequired(const std::function<void()> &read) {
    try {
        read();
    } catch (const ReaderError &error) {
        // A ReaderError of another case gives false, and an exception of another type passes
        // through to the test.
        return error.errorCase() == ReaderError::Case::requiredValueNotPresent;
    }
    return false;
}

TEST(ElementReaders, ListsOfStringsFailOnAnyElementThatIsNotAString) {
    struct Case {
        const char *name;
        std::string_view json;
        std::optional<std::vector<std::string>> want;
        bool fails;
    };
    const Case cases[] = {
        {"strings", R"({"v": ["a", "b"]})", std::vector<std::string>{"a", "b"}, false},
        {"empty", R"({"v": []})", std::vector<std::string>{}, false},
        {"missing", R"({})", std::nullopt, false},
        {"not an array", R"({"v": "a"})", std::nullopt, false},
        {"null element", R"({"v": ["a", null]})", std::nullopt, true},
        {"number element", R"({"v": ["a", 1]})", std::nullopt, true},
        {"object element", R"({"v": [{}]})", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept as a lambda so that the read runs inside the failure check or the comparison, not
        // before it.
        auto read = [&] { return readV(c.json, [](const Reader &r) { return readList(r, readRequiredString); }); };
        if (c.fails) {
            EXPECT_TRUE(failsAsRequired([&] { (void)read(); }));
        } else {
            EXPECT_EQ(read(), c.want);
        }
    }
}

TEST(ElementReaders, MapsLeaveOutNullMembersAndFailOnOtherKinds) {
    using Map = std::map<std::string, std::string>;
    auto read = [](std::string_view json) {
        return readV(json, [](const Reader &r) { return readMap(r, readRequiredString); });
    };
    // A null member is dropped from a map, whereas a null element makes a list fail.
    EXPECT_EQ(read(R"({"v": {"a": "x", "b": null}})"), (Map{{"a", "x"}}));
    EXPECT_EQ(read(R"({"v": {"b": null}})"), Map{});
    EXPECT_EQ(read(R"({"v": ["x"]})"), std::nullopt);
    EXPECT_TRUE(failsAsRequired([&] { (void)read(R"({"v": {"a": 1}})"); }));
    EXPECT_TRUE(failsAsRequired([&] { (void)read(R"({"v": {"a": true}})"); }));
}

TEST(ElementReaders, EnumerationElementsKeepUnknownTextsAndFailOnNullOrNumbers) {
    auto read = [](std::string_view json) {
        return readV(json, [](const Reader &r) { return readList(r, readRequiredEnumeration<Colour>); });
    };
    const std::optional<std::vector<Colour>> colours = read(R"({"v": ["GREEN", "green", ""]})");
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->size(), 3u);
    EXPECT_EQ((*colours)[0].kind(), Colour::Case::green);
    // Matching is case-sensitive: "green" is kept as an unknown text and not taken for GREEN.
    EXPECT_EQ((*colours)[1], Colour::sdkUnknown("green"));
    EXPECT_TRUE((*colours)[2].isUnknown());
    EXPECT_EQ((*colours)[2].rawValue(), "");
    EXPECT_TRUE(failsAsRequired([&] { (void)read(R"({"v": ["RED", null]})"); }));
    EXPECT_TRUE(failsAsRequired([&] { (void)read(R"({"v": [1]})"); }));
}

TEST(ElementWriters, EnumerationElementsAreTheirRawValuesUnknownTextsToo) {
    const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
    writeList(
        *(*root)["v"],
        std::vector<Colour>{Colour::Case::green, Colour::sdkUnknown("blue"), Colour::sdkUnknown("")},
        writeEnumElement<Colour>);
    const clientruntime::Data body = root->data();
    // The known case comes out as its raw value GREEN, not as its case name green.
    EXPECT_EQ(std::string(body.begin(), body.end()), R"({"v":["GREEN","blue",""]})");
}

TEST(ValueReads, OutOfRangeNumbersAndDatesReadAsAbsent) {
    auto integer = [](std::string_view json) { return readV(json, [](const Reader &r) { return readInt(r); }); };
    auto date = [](std::string_view json) { return readV(json, [](const Reader &r) { return readTimestamp(r); }); };
    // Fractions are cut towards zero on both sides of it: 3600.9 gives 3600 and -3600.9 gives
    // -3600, where rounding down would give -3601.
    EXPECT_EQ(integer(R"({"v": 3600.9})"), 3600);
    EXPECT_EQ(integer(R"({"v": -3600.9})"), -3600);
    // The largest int64 has to be read without passing through a double, which would round it up
    // to 2^63 and out of range; the value one higher, tested below, is absent.
    EXPECT_EQ(integer(R"({"v": 9223372036854775807})"), INT64_MAX);
    EXPECT_EQ(integer(R"({"v": 1e300})"), std::nullopt);
    EXPECT_EQ(integer(R"({"v": -1e19})"), std::nullopt);
    EXPECT_EQ(integer(R"({"v": 9223372036854775808})"), std::nullopt);
    EXPECT_EQ(integer(R"({"v": "3600"})"), std::nullopt);
    EXPECT_EQ(date(R"({"v": 1.5})"), clientruntime::Instant(std::chrono::duration<double>(1.5)));
    // A date is also taken from a number held in a string, unlike the integer above.
    EXPECT_EQ(date(R"({"v": "1.5"})"), clientruntime::Instant(std::chrono::duration<double>(1.5)));
    // 10000-01-01 and 0000-12-31: past either end of the years a date may have.
    EXPECT_EQ(date(R"({"v": 253402300800})"), std::nullopt);
    EXPECT_EQ(date(R"({"v": -62135596801})"), std::nullopt);
    EXPECT_EQ(date(R"({"v": 1e300})"), std::nullopt);
    EXPECT_EQ(date(R"({"v": true})"), std::nullopt);
}

// A structure as generated code reads one: a node without content throws requiredValueNotPresent; "absent" in the
// object throws it too, "bad" throws invalidType.
struct Probe {
    std::optional<std::string> name;
    static Probe read(const Reader &reader) {
        if (!reader.hasContent()) {
            throw ReaderError::requiredValueNotPresent();
        }
        // Looking up a name that is not there still gives a reader, one without content, so the
        // arrow needs no null check.
        if (reader["absent"]->hasContent()) {
            throw ReaderError::requiredValueNotPresent();
        }
        if (reader["bad"]->hasContent()) {
            throw ReaderError::invalidType("bad");
        }
        return Probe{reader["name"]->readStringIfPresent()};
    }
};

TEST(ValueReads, StructuresAreAbsentForNoContentAndForWhatTheirReadCallsAbsent) {
    auto structure = [](std::string_view json) {
        return readV(json, [](const Reader &r) { return readStructure<Probe>(r); });
    };
    for (const char *json : {R"({})", R"({"v": null})", R"({"v": {"absent": 1}})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(structure(json).has_value());
    }
    ASSERT_TRUE(structure(R"({"v": {"name": "n"}})").has_value());
    EXPECT_EQ(structure(R"({"v": {"name": "n"}})")->name, "n");
    // Not an object: its members all read as absent.
    ASSERT_TRUE(structure(R"({"v": 5})").has_value());
    EXPECT_EQ(structure(R"({"v": 5})")->name, std::nullopt);
    // Only the missing-value error counts as absent; an invalidType from inside the structure
    // reaches the caller.
    EXPECT_THROW((void)structure(R"({"v": {"bad": 1}})"), ReaderError);
}

TEST(Enumeration, RawValuesCompareAndHashExactly) {
    EXPECT_EQ(Colour("RED").kind(), Colour::Case::red);
    EXPECT_TRUE(Colour("red").isUnknown());
    EXPECT_TRUE(Colour("RED ").isUnknown());
    EXPECT_EQ(Colour::sdkUnknown("RED"), Colour(Colour::Case::red));
    // Equal values must hash alike however they were made, or a hash container would miss them.
    EXPECT_EQ(EnumerationHash<Colour>{}(Colour::sdkUnknown("RED")), EnumerationHash<Colour>{}(Colour("RED")));
    EXPECT_FALSE(Colour::sdkUnknown("a") == Colour::sdkUnknown("b"));
    // sdkUnknown is not among the listed cases, so here index 0 is red and index 1 is green.
    ASSERT_EQ(Colour::allCases().size(), 2u);
    EXPECT_EQ(Colour::allCases()[1].caseName(), "green");
}

} // namespace
} // namespace clients::runners
