/*
 * Tests JSON in both directions: text into a tree of readers or a Document, and writes on a tree
 * of writers into text. The first tests use fixed inputs to pin what counts as absent, what throws
 * and which spelling is written. The oracle tests then compare with Python's json module and with
 * nlohmann-json on pseudo-random values. For Python, both sides reduce a value to one canonical
 * description, so the two C++ describe functions and the Python one in kDescribe have to change
 * together. Random trees are made as Value, sent through writeValue to a Writer, and described
 * from the Value itself.
 */
#include "FormatsTestSupport.h"

#include "clientruntime/BlobDocument.h"
#include "clientruntime/BooleanDocument.h"
#include "clientruntime/ByteDocument.h"
#include "clientruntime/DocumentError.h"
#include "clientruntime/DoubleDocument.h"
#include "clientruntime/FloatDocument.h"
#include "clientruntime/IntegerDocument.h"
#include "clientruntime/ListDocument.h"
#include "clientruntime/NullDocument.h"
#include "clientruntime/ReadingClosures.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/StringMapDocument.h"
#include "clientruntime/TimestampDocument.h"
#include "clientruntime/WriterError.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/json/DocumentFromJSON.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace clientruntime::json {

namespace {

using platform::foundation::Value;
using testsupport::bytesOf;
using testsupport::Colour;
using testsupport::Priority;
using testsupport::textOf;
using testsupport::toHex;

// Goes by the length of the view, so a std::string with a NUL inside is passed on whole.
std::shared_ptr<Reader> parse(std::string_view text) {
    return Reader::from(bytesOf(text));
}

// The local handle on the root ends with this call, so the tests that use it also need a member to
// be readable when the caller holds no root.
std::shared_ptr<Reader> member(std::string_view text, const char *name) {
    const auto root = parse(text);
    return (*root)[name];
}

TEST(JSONReader, RootsOfEmptyMalformedAndScalarBodies) {
    const auto empty = Reader::from(Data());
    // An empty body has no node at all, which differs from a body that says null. The null read
    // tells the states apart: no value for nothing there, true for null, false for another value.
    EXPECT_FALSE(empty->hasContent());
    EXPECT_FALSE(empty->jsonNode().has_value());
    EXPECT_EQ(empty->readNullIfPresent(), std::nullopt);

    // Apart from the plain "{}", these are truncated, misspelt, followed by a second value, hold a
    // lone surrogate or a byte that is not UTF-8, or are just a space. Each is expected to read
    // exactly as "{}" does and not to throw.
    for (const char *text :
         {"{}", "{", "[1, 2", "{\"a\":}", "nul", "5 6", "\"\\ud800\"", "\"\xff\"", "{\"a\": 1e400,", " "}) {
        SCOPED_TRACE(text);
        const auto root = parse(text);
        EXPECT_TRUE(root->hasContent());
        EXPECT_EQ(root->jsonNode(), JSONNode::object());
        EXPECT_TRUE(root->children().empty());
        // The subscript on such a root still gives a reader that can be asked, so callers need no
        // check before reading a member.
        EXPECT_EQ((*root)["a"]->readIntIfPresent(), std::nullopt);
    }

    const auto null = parse("null");
    EXPECT_FALSE(null->hasContent());
    EXPECT_EQ(null->readNullIfPresent(), true);
    EXPECT_EQ(parse("5")->readIntIfPresent(), 5);
    EXPECT_EQ(parse(" \"x\" ")->readStringIfPresent(), "x");
    EXPECT_EQ(parse("5")->readNullIfPresent(), false);
}

// Texts of every length in turn, longer and shorter than the ones before them, as members' names and values and as
// array elements: each reads back whole, with nothing of an earlier one.
TEST(JSONReader, LongTextsOneAfterAnotherReadBackWhole) {
    std::vector<std::string> texts;
    // The lengths rise and fall so that a short text follows a long one, with an empty one among
    // them.
    for (const std::size_t length : {3, 700, 40, 2000, 16, 0, 1500, 15}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            // The length shifts the alphabet, so that leftovers of another text would show: length
            // 3 gives "def", and length 15 starts at "p".
            text += static_cast<char>('a' + (i + length) % 26);
        }
        texts.push_back(text);
    }
    std::string document = "{";
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Names take the texts from the other end, so that name and value differ in length. The
        // index keeps the names distinct and makes even the empty text a usable name: at i = 2 the
        // name is just "2".
        const std::string name = texts[texts.size() - 1 - i] + std::to_string(i);
        document += (i > 0 ? ",\"" : "\"") + name + "\":\"" + texts[i] + "\"";
        list += (i > 0 ? ",\"" : "\"") + texts[i] + "\"";
    }
    document += ",\"list\":" + list + "]}";
    const auto root = parse(document);
    // The eight texts and the "list" member make nine children.
    ASSERT_EQ(root->children().size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = texts[texts.size() - 1 - i] + std::to_string(i);
        // Children stand in the order of the document, so the position alone finds the member.
        EXPECT_EQ(root->children()[i]->nodeInfo().name, name);
        EXPECT_EQ((*root)[name]->readStringIfPresent(), texts[i]);
        EXPECT_EQ((*root)["list"]->children().at(i)->readStringIfPresent(), texts[i]);
    }
}

TEST(JSONReader, NumbersNoDoubleHoldsReadAsAbsentAndTheRestAsItIs) {
    // "f" has 401 digits and no exponent.
    const std::string text = R"({"a": 1e400, "b": "kept", "c": [-1E+999, 2, 1e-400], "d": "1e400 \" 9e999", )"
                             R"("e": 12.5, "f": 1)" +
                             std::string(400, '0') + "}";
    const auto root = parse(text);
    // One number too large for a double costs only its own member: the body still parses and the
    // others keep their values.
    EXPECT_FALSE((*root)["a"]->hasContent());
    EXPECT_EQ((*root)["a"]->readDoubleIfPresent(), std::nullopt);
    EXPECT_EQ((*root)["a"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    EXPECT_EQ((*root)["b"]->readStringIfPresent(), "kept");
    const auto list = (*root)["c"];
    ASSERT_EQ(list->children().size(), 3u);
    // The absent element keeps its place, so the 2 after it is still found at index 1.
    EXPECT_FALSE(list->children()[0]->hasContent());
    EXPECT_EQ(list->children()[1]->readIntIfPresent(), 2);
    EXPECT_EQ(list->children()[2]->readDoubleIfPresent(), 0.0) << "too small is 0, as the parser reads it";
    EXPECT_EQ((*root)["d"]->readStringIfPresent(), "1e400 \" 9e999") << "strings are left alone";
    EXPECT_EQ((*root)["e"]->readDoubleIfPresent(), 12.5);
    // Plain digits overflow as an exponent does: a 1 with 400 zeros is also 1e400, and the largest
    // double is near 1.8e308.
    EXPECT_FALSE((*root)["f"]->hasContent());
    // A bare one is a document of one absent value.
    const auto bare = parse("1e400");
    // The text is well formed, so the root is an absent value here and not the empty object that
    // malformed text gives.
    EXPECT_FALSE(bare->hasContent());
    EXPECT_EQ(bare->readDoubleIfPresent(), std::nullopt);
}

TEST(JSONReader, ReadsOnlyTheKindsEachReadTakes) {
    const auto root = parse(R"({"s5":"5","nan":"NaN","lower":"nan","inf":"Infinity","minf":"-Infinity","t":true,
        "one":1,"b64":"AQID/w==","bad64":"AQID/w","nul":null,"f":3.9})");
    const Reader &r = *root;
    // A string of digits is not converted: "5" gives neither an integer nor a double, only a
    // string.
    EXPECT_EQ(r["s5"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(r["s5"]->readStringIfPresent(), "5");
    EXPECT_EQ(r["s5"]->readDoubleIfPresent(), std::nullopt);
    // NaN does not equal itself, so the check goes through isnan. If the read gave nothing,
    // value() would throw and fail the test.
    EXPECT_TRUE(std::isnan(r["nan"]->readDoubleIfPresent().value()));
    EXPECT_TRUE(std::isnan(r["nan"]->readFloatIfPresent().value()));
    // Of texts, the floating reads take "NaN", "Infinity" and "-Infinity" in exactly that
    // spelling.
    EXPECT_EQ(r["lower"]->readDoubleIfPresent(), std::nullopt);
    EXPECT_EQ(r["inf"]->readFloatIfPresent(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(r["minf"]->readDoubleIfPresent(), -std::numeric_limits<double>::infinity());
    // Booleans and numbers do not stand in for each other in either direction: true is no 1, and 1
    // is no true.
    EXPECT_EQ(r["t"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(r["t"]->readBoolIfPresent(), true);
    EXPECT_EQ(r["one"]->readBoolIfPresent(), std::nullopt);
    EXPECT_EQ(r["one"]->readStringIfPresent(), std::nullopt);
    EXPECT_EQ(r["b64"]->readDataIfPresent(), (Data{1, 2, 3, 0xFF}));
    // Base64 without its padding is refused as a whole, where a lenient decoder might return the
    // bytes it could make out.
    EXPECT_EQ(r["bad64"]->readDataIfPresent(), std::nullopt);
    EXPECT_EQ(r["nul"]->readStringIfPresent(), std::nullopt);
    EXPECT_FALSE(r["nul"]->hasContent());
    // A null member has no content yet answers true here, while a member that is not in the object
    // answers with no value.
    EXPECT_EQ(r["nul"]->readNullIfPresent(), true);
    EXPECT_EQ(r["missing"]->readNullIfPresent(), std::nullopt);
    EXPECT_EQ(r["f"]->readDoubleIfPresent(), 3.9);
    EXPECT_EQ(r["f"]->readFloatIfPresent(), 3.9f);
}

// Integer reads cut fractions toward zero; a number outside the type's range, or beyond 64 bits, reads as absent
// rather than as its low bits (300 is no 44).
TEST(JSONReader, IntegerReadsGiveNothingOutsideTheirRange) {
    struct Case {
        const char *text;
        // The expected values are held in the widest type. Optionals of different integer types
        // compare by value, so one row serves all three reads.
        std::optional<std::int64_t> int8, int16, int64;
    };
    const std::optional<std::int64_t> none;
    // The range is applied after the fraction is cut: 127.99 becomes 127 and fits 8 bits, and
    // -128.5 becomes -128. The two rows around 9223372036854775807 also show that whole numbers
    // are not taken through a double, which would round both to 2^63 and make them the same.
    const Case cases[] = {
        {"3.9", 3, 3, 3},
        {"-3.9", -3, -3, -3},
        {"300", none, 300, 300},
        {"-129", none, -129, -129},
        {"127.99", 127, 127, 127},
        {"-128.5", -128, -128, -128},
        {"40000", none, none, 40000},
        {"-32768", none, -32768, -32768},
        {"9223372036854775807", none, none, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", none, none, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", none, none, none},
        {"18446744073709551615", none, none, none},
        {"1e19", none, none, none},
        {"-9.3e18", none, none, none},
        {"9.2e18", none, none, 9'200'000'000'000'000'000},
        {"1e300", none, none, none},
        {"-1e300", none, none, none},
        {"0.5", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto root = parse(c.text);
        EXPECT_EQ(root->readInt8IfPresent(), c.int8);
        EXPECT_EQ(root->readInt16IfPresent(), c.int16);
        EXPECT_EQ(root->readIntIfPresent(), c.int64);
        const auto asEnumeration = root->readEnumIfPresent<Priority>();
        // No row cuts to 1 or 2, the raw values Priority knows, so none may read as one. The line
        // after the loop covers a value that does.
        EXPECT_EQ(asEnumeration.has_value(), c.int64 == 1 || c.int64 == 2);
    }
    EXPECT_EQ(parse("2")->readEnumIfPresent<Priority>(), Priority(2));
    // This number is 2^32 + 2, so keeping only its low 32 bits would turn it into the valid
    // Priority 2.
    EXPECT_EQ(parse("4294967298")->readEnumIfPresent<Priority>(), std::nullopt);
    EXPECT_EQ(parse("\"red\"")->readEnumIfPresent<Colour>(), Colour(Colour::red));
    // Raw values are matched with their case.
    EXPECT_EQ(parse("\"Red\"")->readEnumIfPresent<Colour>(), std::nullopt);
}

TEST(JSONReader, TimestampsFromTextsAndFromNumbersForEpochSecondsOnly) {
    const auto root = parse(R"({"n":1515531081.5,"i":1515531081,"s":"2018-01-09T20:51:21Z","e":"1515531081",
        "h":"Tue, 09 Jan 2018 20:51:21 GMT","far":1e300,"t":true})");
    const Reader &r = *root;
    // Keeps an absent instant absent, so a single comparison checks both that there is a value and
    // which one it is.
    auto seconds = [](std::optional<Instant> instant) {
        return instant ? std::optional(instant->time_since_epoch().count()) : std::nullopt;
    };
    EXPECT_EQ(seconds(r["n"]->readTimestampIfPresent(TimestampFormat::epochSeconds)), 1515531081.5);
    EXPECT_EQ(seconds(r["i"]->readTimestampIfPresent(TimestampFormat::epochSeconds)), 1515531081.0);
    // A number is taken for epochSeconds only. The date formats need a text, even though this
    // number would make a valid instant.
    EXPECT_EQ(r["i"]->readTimestampIfPresent(TimestampFormat::dateTime), std::nullopt);
    EXPECT_EQ(r["i"]->readTimestampIfPresent(TimestampFormat::httpDate), std::nullopt);
    EXPECT_EQ(seconds(r["s"]->readTimestampIfPresent(TimestampFormat::dateTime)), 1515531081.0);
    // A date text is not tried in other formats: the read goes by the format it was given.
    EXPECT_EQ(r["s"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    // Epoch seconds may also come as a text holding the number.
    EXPECT_EQ(seconds(r["e"]->readTimestampIfPresent(TimestampFormat::epochSeconds)), 1515531081.0);
    EXPECT_EQ(seconds(r["h"]->readTimestampIfPresent(TimestampFormat::httpDate)), 1515531081.0);
    // 1e300 is a valid double, yet it gives no instant.
    EXPECT_EQ(r["far"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    EXPECT_EQ(r["t"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
}

TEST(JSONReader, MapsDropNullMembersAndListsFailOnThem) {
    // This is the required form of the closure, which throws when its node has no integer.
    // optionalFormOf turns it into one that accepts absence.
    const auto ints = ReadingClosures::readInt<Reader>;
    // The null member is dropped before the required closure can fail on it, so "k2" is missing
    // from the result and nothing is thrown.
    EXPECT_EQ(
        member(R"({"m":{"k1":1,"k2":null}})", "m")->readMapIfPresent(ints, "key", "value", false),
        (std::map<std::string, std::int64_t>{{"k1", 1}}));
    // A value of the wrong kind is not dropped like a null: it fails the read of the whole map.
    EXPECT_THROW(
        (void)member(R"({"m":{"k1":1,"k2":"x"}})", "m")->readMapIfPresent(ints, "key", "value", false), ReaderError);
    EXPECT_EQ(member(R"({"m":{}})", "m")->readMapIfPresent(ints, "key", "value", false)->size(), 0u);
    // When the node itself is not an object the map read gives no value, and the closure's error
    // does not arise. An empty object, just above, gives a map with no entries.
    EXPECT_EQ(member(R"({"m":[1]})", "m")->readMapIfPresent(ints, "key", "value", false), std::nullopt);
    // A later member of one name replaces an earlier one.
    EXPECT_EQ(
        member(R"({"m":{"a":1,"a":2}})", "m")->readMapIfPresent(ints, "key", "value", false),
        (std::map<std::string, std::int64_t>{{"a", 2}}));

    const auto list = member(R"({"l":[1,null,2]})", "l");
    try {
        (void)list->readListIfPresent(ints, "member", false);
        // Without this line a read that does not throw would pass, since the check stands only in
        // the handler.
        ADD_FAILURE() << "a null element read by a required closure";
    } catch (const ReaderError &error) {
        EXPECT_EQ(error.errorCase(), ReaderError::Case::requiredValueNotPresent);
    }
    // The optional closure keeps the null as an empty element, so the positions of the others do
    // not move.
    EXPECT_EQ(
        list->readListIfPresent(optionalFormOf<Reader>(ints), "member", false),
        (std::vector<std::optional<std::int64_t>>{1, std::nullopt, 2}));
    EXPECT_EQ(member(R"({"l":{}})", "l")->readListIfPresent(ints, "member", false), std::nullopt);
}

TEST(JSONReader, MembersAreFoundUnderCanonicalEquivalenceAndMissesStayDetached) {
    const auto root = parse("{\"caf\u00e9\":1,\"K\":2,\"plain\":3}");
    // The member is stored with the single composed letter and looked up as "e" with a combining
    // accent. Canonical equivalence makes them one name, but a difference in case does not, as
    // "Plain" shows below.
    EXPECT_EQ((*root)["cafe\u0301"]->readIntIfPresent(), 1);
    EXPECT_EQ((*root)["\u212a"]->readIntIfPresent(), 2); // the Kelvin sign is K
    EXPECT_EQ((*root)["Plain"]->readIntIfPresent(), std::nullopt);
    const auto missing = (*root)["nobody"];
    EXPECT_FALSE(missing->hasContent());
    // A miss gives a reader that knows its parent and the name asked for but is not added to the
    // children, so looking up a name does not change the tree.
    EXPECT_EQ(missing->parent().get(), root.get());
    EXPECT_EQ(missing->nodeInfo(), NodeInfo("nobody"));
    EXPECT_EQ(root->children().size(), 3u);
    // Array elements carry the empty name.
    const auto array = parse("[7,8]");
    // An array cannot be searched by name, so its elements are reached through children().
    EXPECT_EQ((*array)["x"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(array->children()[1]->readIntIfPresent(), 8);
    EXPECT_EQ(array->children()[1]->parent().get(), array.get());
}

TEST(JSONReader, DocumentsOfEveryNode) {
    const auto root = parse(R"({"a":[1,true,"x",null,2.5,{"k":{}}],"n":null})");
    // Each number becomes a DoubleDocument, 1 as well as 2.5, and the null element stays as a
    // NullDocument. The empty object becomes a map with no entries.
    EXPECT_EQ(
        (*root)["a"]->readDocumentIfPresent(),
        Document::list(
            {DoubleDocument(1),
             BooleanDocument(true),
             StringDocument("x"),
             NullDocument(),
             DoubleDocument(2.5),
             Document::map({{"k", StringMapDocument({})}})}));
    // A null that is present gives a NullDocument, while a missing member gives no document.
    EXPECT_EQ((*root)["n"]->readDocumentIfPresent(), Document(NullDocument()));
    EXPECT_EQ((*root)["none"]->readDocumentIfPresent(), std::nullopt);
}

// Nesting: 512 levels read, deeper fails the parse with invalidType, however deep (no recursion to overflow).
TEST(JSONReader, DeepNestingFailsTheParseInsteadOfTheStack) {
    // With closed false the text stops after its opening brackets, so it is malformed as well as
    // deep.
    auto nested = [](std::size_t depth, bool closed) {
        std::string text(depth, '[');
        if (closed) {
            text += std::string(depth, ']');
        }
        return text;
    };
    EXPECT_TRUE(parse(nested(512, true))->hasContent());
    EXPECT_EQ(makeDocument(bytesOf(nested(512, true))).size(), 1);
    // 513 is one past the limit. 100,000 is deep enough that a parser calling itself for each
    // level could run out of stack.
    for (const std::size_t depth : {513u, 100'000u}) {
        // Malformed text otherwise reads as an empty object, so the open form shows that the depth
        // is reported before the missing brackets are noticed.
        for (const bool closed : {true, false}) {
            SCOPED_TRACE(depth);
            try {
                (void)parse(nested(depth, closed));
                ADD_FAILURE() << "no failure";
            } catch (const ReaderError &error) {
                EXPECT_EQ(error.errorCase(), ReaderError::Case::invalidType);
            }
            try {
                (void)makeDocument(bytesOf(nested(depth, closed)));
                ADD_FAILURE() << "no failure";
            } catch (const DocumentError &error) {
                // The same fault has another type here: makeDocument throws a DocumentError where
                // the reader throws a ReaderError.
                EXPECT_EQ(error.errorCase(), DocumentError::Case::invalidJSONData);
            }
        }
    }
    // Objects and arrays count toward one limit: the object and 511 arrays make 512 levels.
    EXPECT_TRUE(parse("{\"a\":" + nested(511, true) + "}")->hasContent());
}

// Every prefix of a document, and every byte of it replaced by each troublesome byte, gives a reader or the
// nesting error; nothing else escapes and nothing crashes.
TEST(JSONReader, TruncatedAndDamagedBodiesGiveAReader) {
    const std::string document = R"({"a":[1,-2.5e3,"t\u00e9\n\/",true,null,{"b":{}}],"c":"\ud83d\ude00"})";
    // Runs from the empty text up to and including the whole document.
    for (std::size_t length = 0; length <= document.size(); ++length) {
        EXPECT_NO_THROW((void)parse(document.substr(0, length))) << length;
    }
    for (std::size_t at = 0; at < document.size(); ++at) {
        // Each byte disturbs something else: NUL and 0xFF are not valid there, 0xC3 starts a UTF-8
        // sequence that the ASCII after it cannot finish, the quote and the backslash move the
        // ends of strings, and the brackets change the nesting.
        for (const char byte : {'\0', '\xff', '\xc3', '"', '\\', '[', '{'}) {
            std::string damaged = document;
            damaged[at] = byte;
            // The document nests four levels and one replaced byte can add only one more, so the
            // nesting error is out of reach and nothing at all may be thrown.
            EXPECT_NO_THROW((void)parse(damaged)) << at;
        }
    }
}

TEST(JSONWriter, WritesWhatWasWrittenAndLeavesOutWhatWasNot) {
    struct Case {
        const char *name;
        std::function<void(Writer &)> write;
        const char *want;
    };
    // An untouched root is null, but a subscript alone makes it an object. Members that were
    // addressed and not written are then left out, so the second case gives "{}".
    const Case cases[] = {
        {"nothing written", [](Writer &) {}, "null"},
        {"members addressed only", [](Writer &w) { (void)w["a"], (void)w["b"]; }, "{}"},
        {"two written, one not",
         [](Writer &w) {
             w["a"]->writeInt(1);
             (void)w["b"];
             w["c"]->writeBool(false);
         },
         R"({"a":1,"c":false})"},
        {"NaN and the infinities as texts",
         [](Writer &w) {
             // JSON has no number for these, so they go out as the three texts that the reader's
             // floating reads accept.
             w["n"]->writeDouble(std::nan(""));
             w["i"]->writeDouble(std::numeric_limits<double>::infinity());
             w["m"]->writeFloat(-std::numeric_limits<float>::infinity());
         },
         R"({"n":"NaN","i":"Infinity","m":"-Infinity"})"},
        {"slashes escaped", [](Writer &w) { w["p"]->writeString("a/b</c>"); }, R"({"p":"a\/b<\/c>"})"},
        {"a float as its shortest text", [](Writer &w) { w.writeFloat(0.1f); }, "0.1"},
        {"integers of every width",
         [](Writer &w) {
             // The ends of each range show that the narrow types are written as numbers and not as
             // characters, and that the smallest 64-bit value keeps all its digits.
             w["a"]->writeInt8(-128);
             w["b"]->writeInt16(-32768);
             w["c"]->writeUInt8(255);
             w["d"]->writeInt(std::numeric_limits<std::int64_t>::min());
         },
         R"({"a":-128,"b":-32768,"c":255,"d":-9223372036854775808})"},
        {"bytes as base64",
         [](Writer &w) {
             // The base64 text is "+/8=", and its slash is escaped like one in any other string.
             w.writeData(Data{0xFB, 0xFF});
         },
         R"("+\/8=")"},
        {"enumerations by raw value",
         [](Writer &w) {
             w["c"]->writeEnum(std::optional(Colour(Colour::red)));
             w["p"]->writeEnum(std::optional(Priority(2)));
         },
         R"({"c":"red","p":2})"},
        {"a list replaces a string",
         [](Writer &w) {
             // The last write decides what a node is, so the text "x" leaves no trace.
             w.writeString("x");
             w.writeList(std::vector<std::string>{"y"}, WritingClosures::writeString<Writer>, "member", false);
         },
         R"(["y"])"},
        {"a subscript replaces a value",
         [](Writer &w) {
             w.writeString("x");
             // A null that was written appears in the output, unlike a member that was only
             // addressed.
             w["a"]->writeNull();
         },
         R"({"a":null})"},
        {"a member written twice keeps the second value",
         [](Writer &w) {
             w["a"]->writeInt(1);
             // The same name leads to the same node, so the object does not end up with two
             // members "a".
             w["a"]->writeInt(2);
         },
         R"({"a":2})"},
        {"a map of structures",
         [](Writer &w) {
             // The closure receives the writer of the entry and can build a structure on it. The
             // names "key" and "value" do not show in JSON, and the std::map puts "x" before "y".
             w.writeMap(
                 std::map<std::string, std::int64_t>{{"y", 2}, {"x", 1}},
                 [](std::int64_t v, Writer &entry) { entry["v"]->writeInt(v); },
                 "key",
                 "value",
                 false);
         },
         R"({"x":{"v":1},"y":{"v":2}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto writer = std::make_shared<Writer>(NodeInfo());
        c.write(*writer);
        EXPECT_EQ(textOf(writer->data()), c.want);
    }
}

TEST(JSONWriter, ValuesReadBackAsWritten) {
    const auto writer = std::make_shared<Writer>(NodeInfo());
    const Data bytes{0, 1, 2, 0xFE, 0xFF};
    // Half a second is exact in binary and needs one decimal in either format, so the instants can
    // be compared for equality after the round trip.
    const Instant half(std::chrono::duration<double>(0.5));
    (*writer)["bytes"]->writeData(bytes);
    (*writer)["epoch"]->writeTimestamp(half, TimestampFormat::epochSeconds);
    (*writer)["date"]->writeTimestamp(half, TimestampFormat::dateTime);
    (*writer)["f"]->writeFloat(0.1f);
    const Data text = writer->data();
    // Members come out in the order they were first addressed and not sorted by name.
    EXPECT_EQ(textOf(text), R"({"bytes":"AAEC\/v8=","epoch":0.5,"date":"1970-01-01T00:00:00.500Z","f":0.1})");
    const auto root = Reader::from(text);
    EXPECT_EQ((*root)["bytes"]->readDataIfPresent(), bytes);
    // Epoch seconds have to be a JSON number and not a text, which the timestamp read alone would
    // not show, since it accepts both.
    EXPECT_EQ((*root)["epoch"]->jsonNode()->kind(), JSONNode::Kind::number);
    EXPECT_EQ((*root)["epoch"]->readTimestampIfPresent(TimestampFormat::epochSeconds), half);
    EXPECT_EQ((*root)["date"]->readTimestampIfPresent(TimestampFormat::dateTime), half);
    EXPECT_EQ((*root)["date"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    // The text 0.1 is short, but it still leads back to the same float.
    EXPECT_EQ((*root)["f"]->readFloatIfPresent(), 0.1f);
}

TEST(JSONWriter, RefusesTwoMembersOfOneNameAndTextThatIsNotUtf8) {
    const auto writer = std::make_shared<Writer>(NodeInfo());
    // List elements carry the empty name. The subscript that follows turns the list into an
    // object, and its two elements become two members with the same name. The clash is reported by
    // data() and not by the write that causes it.
    writer->writeList(std::vector<std::string>{"a", "b"}, WritingClosures::writeString<Writer>, "member", false);
    (*writer)["x"]->writeInt(1);
    EXPECT_THROW((void)writer->data(), WriterError); // members "", "" and "x"

    const auto one = std::make_shared<Writer>(NodeInfo());
    one->writeList(std::vector<std::string>{"a"}, WritingClosures::writeString<Writer>, "member", false);
    (*one)["x"]->writeInt(1);
    // With a single element the empty name occurs once, which JSON allows, so it is written like
    // any other member.
    EXPECT_EQ(textOf(one->data()), R"({"":"a","x":1})");

    const auto wide = std::make_shared<Writer>(NodeInfo());
    // Gives the node forty distinct names first, so that the clash is also looked for on a node
    // that has had many members.
    for (int i = 0; i < 40; ++i) {
        (*wide)[NodeInfo(std::to_string(i))]->writeInt(i);
    }
    wide->writeList(std::vector<std::int64_t>{1, 2}, WritingClosures::writeInt<Writer>, "member", false);
    (*wide)["more"]->writeInt(0);
    EXPECT_THROW((void)wide->data(), WriterError);

    const auto invalid = std::make_shared<Writer>(NodeInfo());
    (*invalid)["s"]->writeString("\xff");
    // The string is accepted when it is written and refused when the text is made, as 0xFF cannot
    // occur in UTF-8.
    EXPECT_THROW((void)invalid->data(), WriterError);

    // Text that is not UTF-8 before two members of one name: the names are what is refused, as ever.
    const auto both = std::make_shared<Writer>(NodeInfo());
    (*both)["s"]->writeString("ok \xe2\x82");
    // The cut-off sequence in "s" comes first in the order of writing, and the repeated name sits
    // deeper and later. The message must still be the one about names, so they have to be checked
    // before any text is refused.
    const auto twice = (*both)["t"];
    twice->writeList(std::vector<std::string>{"a", "b"}, WritingClosures::writeString<Writer>, "member", false);
    (*twice)["x"]->writeInt(1);
    try {
        (void)both->data();
        ADD_FAILURE() << "written";
    } catch (const WriterError &error) {
        // Both faults throw a WriterError, so only the wording tells which one was found.
        EXPECT_NE(std::string(error.what()).find("twice"), std::string::npos) << error.what();
    }
}

// A document of a type JSON has no form for.
class EnumDocument final : public WrenfoldDocument {
public:
    // The test below relies on this type being one that writeDocument refuses.
    [[nodiscard]] ShapeType type() const override { return ShapeType::enum_; }
    [[nodiscard]] std::string description() const override { return "EnumDocument()"; }
};

TEST(JSONWriter, DocumentsByTheirType) {
    const auto writer = std::make_shared<Writer>(NodeInfo());
    // Mixes document objects with plain literals, which convert by their own type: 7 to an
    // integer, 1.5 to a float and nullptr to a null.
    writer->writeDocument(Document::map({
        {"blob", BlobDocument(Data{1, 2})},
        {"bool", true},
        {"byte", ByteDocument(-5)},
        {"double", DoubleDocument(2.5)},
        {"float", 1.5},
        {"int", 7},
        {"list", Document::list({1, "x", nullptr})},
        {"null", nullptr},
        {"time", TimestampDocument(Instant(std::chrono::duration<double>(1515531081)))},
    }));
    // A timestamp in a document has no format of its own to go by and comes out as a date-time
    // text.
    EXPECT_EQ(
        textOf(writer->data()),
        R"({"blob":"AQI=","bool":true,"byte":-5,"double":2.5,"float":1.5,"int":7,"list":[1,"x",null],)"
        R"("null":null,"time":"2018-01-09T20:51:21Z"})");
    try {
        std::make_shared<Writer>(NodeInfo())->writeDocument(Document(EnumDocument()));
        ADD_FAILURE() << "an enum document was written";
    } catch (const DocumentError &error) {
        // The failure is a DocumentError, unlike the WriterError that data() throws for names and
        // text.
        EXPECT_EQ(error.errorCase(), DocumentError::Case::invalidJSONData);
    }
}

TEST(JSONDocument, MadeFromTextAndFromParsedValues) {
    // The expected side spells out DoubleDocument because a bare 1 would be an IntegerDocument,
    // and numbers read from text become doubles.
    EXPECT_EQ(
        makeDocument(bytesOf(R"({"a":[1,true,"x",null],"b":{"c":-0.5}})")),
        Document::map(
            {{"a", Document::list({DoubleDocument(1), true, "x", nullptr})},
             {"b", Document::map({{"c", DoubleDocument(-0.5)}})}}));
    EXPECT_EQ(makeDocument(bytesOf("5")).type(), ShapeType::double_);
    // Where Reader::from gives an empty object for malformed text, makeDocument throws. It also
    // throws for an empty body.
    for (const char *text : {"", "{", "nul", "[1,]", "\"\xff\""}) {
        SCOPED_TRACE(text);
        try {
            (void)makeDocument(bytesOf(text));
            ADD_FAILURE() << "no failure";
        } catch (const DocumentError &error) {
            EXPECT_EQ(error.errorCase(), DocumentError::Case::invalidJSONData);
        }
    }
    Value value = Value::emptyObject();
    value.set("n", 3);
    value.set("list", Value(Value::Array{Value(true), Value(nullptr), Value(0.25), Value("s")}));
    // An integer in a Value becomes a double as well, so both ways into a document agree on
    // numbers.
    EXPECT_EQ(
        makeDocument(value),
        Document::map(
            {{"n", DoubleDocument(3)}, {"list", Document::list({true, nullptr, DoubleDocument(0.25), "s"})}}));
    Value deep = Value::emptyArray();
    // Wraps the empty array 520 times, which makes 521 levels. Moving the inner tree avoids
    // copying it at each step.
    for (int i = 0; i < 520; ++i) {
        Value::Array outer;
        outer.push_back(std::move(deep));
        deep = Value(std::move(outer));
    }
    // This tree was not parsed from text, so the parser's nesting limit cannot catch it and the
    // conversion has to refuse the depth itself.
    EXPECT_THROW((void)makeDocument(deep), DocumentError);
}

// The literal forms: a floating literal is a float, a dictionary keeps the later of two values of one key.
TEST(JSONDocument, Literals) {
    EXPECT_EQ(Document(true).type(), ShapeType::boolean);
    EXPECT_EQ(Document(5), Document(IntegerDocument(5)));
    EXPECT_EQ(Document(1.5), Document(FloatDocument(1.5f)));
    // The double literal is narrowed to a float, so it is compared with 0.1f and not with 0.1.
    EXPECT_EQ(Document(0.1).asFloat(), 0.1f);
    // A char pointer converts to bool more readily than to std::string in overload resolution, so
    // this guards against a text literal turning into a boolean.
    EXPECT_EQ(Document("x"), Document(StringDocument("x")));
    EXPECT_EQ(Document(std::string("y")).asString(), "y");
    // A null document reports the structure type, so code that switches on the type cannot tell it
    // from a structure by that alone.
    EXPECT_EQ(Document(nullptr).type(), ShapeType::structure);
    EXPECT_EQ(Document::list({1, "a"}).size(), 2);
    EXPECT_EQ(Document::map({{"k", 1}, {"k", 2}}), Document::map({{"k", 2}}));
    // The repeated key counts once.
    EXPECT_EQ(Document::map({{"k", 1}, {"k", 2}}).size(), 1);
}

// The canonical description both sides give a JSON value: n, t, f, i<decimal>; (the integers of 64 bits, signed
// or unsigned), d<IEEE bits in hex> (every other number), s<UTF-8 in hex>; [..,..] and {s<key>;:value,..} with the
// keys in byte order.
std::string describe(const Reader &reader) {
    // The node is used unchecked, so the reader must come from a body that has a value. An empty
    // body has none.
    const JSONNode &node = *reader.jsonNode();
    switch (node.kind()) {
        case JSONNode::Kind::null:
            return "n";
        case JSONNode::Kind::bool_:
            return *node.ifBool() ? "t" : "f";
        case JSONNode::Kind::number:
            return std::visit(
                [](auto n) {
                    // A double is described by its bits, which keeps -0.0 apart from 0.0 and needs
                    // no agreement on decimal digits. The integer alternatives are printed as they
                    // are.
                    if constexpr (std::is_same_v<decltype(n), double>) {
                        return "d" + testsupport::ieeeBits(n);
                    } else {
                        return "i" + std::to_string(n) + ";";
                    }
                },
                *node.ifNumber());
        case JSONNode::Kind::string:
            // Hex keeps spaces and line breaks out of a description, which the helpers rely on
            // when they split the oracle's output into words and lines.
            return "s" + toHex(*node.ifString()) + ";";
        case JSONNode::Kind::array: {
            std::string out = "[";
            for (const auto &child : reader.children()) {
                // Once more than the opening bracket has been written, an element came before this
                // one and a comma is due.
                out += (out.size() > 1 ? "," : "") + describe(*child);
            }
            return out + "]";
        }
        case JSONNode::Kind::object: {
            // The std::map sorts by bytes, as the Python side does with its UTF-8 keys. A repeated
            // name keeps its later value.
            std::map<std::string, std::string> members;
            for (const auto &child : reader.children()) {
                members[child->nodeInfo().name] = describe(*child);
            }
            std::string out = "{";
            for (const auto &[key, value] : members) {
                out += (out.size() > 1 ? "," : "") + ("s" + toHex(key) + ";:") + value;
            }
            return out + "}";
        }
    }
    return "?";
}

// The Python half of the description, put in front of each oracle script. It tests True and False
// by identity before int, because bool is a kind of int in Python. Whole numbers outside the
// 64-bit ranges are described as doubles, so 2**64 gives d43f0000000000000. The recursion limit is
// raised for documents nested to 512 levels.
constexpr const char *kDescribe = R"(
import json, random, struct, sys
sys.setrecursionlimit(10000)

def describe(v):
    if v is None:
        return 'n'
    if v is True:
        return 't'
    if v is False:
        return 'f'
    if isinstance(v, int):
        if -2**63 <= v < 2**64:
            return 'i%d;' % v
        return 'd' + struct.pack('>d', float(v)).hex()
    if isinstance(v, float):
        return 'd' + struct.pack('>d', v).hex()
    if isinstance(v, str):
        return 's' + v.encode('utf-8').hex() + ';'
    if isinstance(v, list):
        return '[' + ','.join(describe(x) for x in v) + ']'
    keys = sorted(v, key=lambda k: k.encode('utf-8'))
    return '{' + ','.join('s' + k.encode('utf-8').hex() + ';:' + describe(v[k]) for k in keys) + '}'
)";

// A value of every kind at random, nested up to |depth|.
Value randomValue(std::mt19937 &random, int depth) {
    // The texts hold what a JSON string must escape and what it may leave alone. The one with a
    // NUL needs its length given, or it would end at "nul".
    static const std::string kTexts[] = {
        "",
        "a/b",
        "quote \" and \\ back",
        "\x01\x1f\x7f",
        "\t\n\r",
        "caf\u00e9",
        "\U0001F600",
        "\u2028\u2029",
        std::string("nul\0in", 6),
        "</script>"};
    // At depth 0 only the first six kinds can be drawn, which leaves out arrays and objects and so
    // ends the recursion.
    const int kind = static_cast<int>(random() % (depth > 0 ? 8 : 6));
    switch (kind) {
        case 0:
            return Value(nullptr);
        case 1:
            return Value(random() % 2 == 0);
        case 2: {
            // The two ends of the 64-bit range are drawn as often as small numbers.
            const std::int64_t picks[] = {
                0,
                -1,
                1,
                std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max(),
                static_cast<std::int64_t>(random())};
            return Value(picks[random() % 6]);
        }
        case 3: {
            // Includes negative zero, the smallest subnormal, and a literal one above 2^53 that a
            // double rounds to 9007199254740992.
            const double picks[] = {0.1, -0.0, 1e300, 5e-324, 9007199254740993.0, -2.5e-7, 1.0, 123456.789};
            return Value(picks[random() % 8]);
        }
        // Two of the kinds give a text, so strings come up twice as often as any other kind.
        case 4:
        case 5:
            return Value(kTexts[random() % 10] + std::to_string(random() % 100));
        case 6: {
            Value::Array array;
            // Between none and three elements, so empty arrays are part of the mix.
            const int n = static_cast<int>(random() % 4);
            for (int i = 0; i < n; ++i) {
                array.push_back(randomValue(random, depth - 1));
            }
            return Value(std::move(array));
        }
        default: {
            // Starts from an explicit empty object, so that drawing no members gives an object and
            // not a null.
            Value object = Value::emptyObject();
            const int n = static_cast<int>(random() % 4);
            for (int i = 0; i < n; ++i) {
                object.set("k" + std::to_string(random() % 50) + kTexts[random() % 10], randomValue(random, depth - 1));
            }
            return object;
        }
    }
}

// Takes its arguments in the order of a writing closure, which lets it pass itself to writeList
// for the elements of an array.
void writeValue(const Value &value, Writer &writer) {
    using Kind = Value::Kind;
    switch (value.kind()) {
        case Kind::null:
            writer.writeNull();
            return;
        case Kind::boolean:
            writer.writeBool(*value.ifBool());
            return;
        case Kind::integer:
            writer.writeInt(*value.ifInteger());
            return;
        // Reals stay apart from integers: for 1.0 the text must show that it is a real, or Python
        // would read an int and describe it with "i".
        case Kind::real:
            writer.writeDouble(*value.ifReal());
            return;
        case Kind::string:
            writer.writeString(*value.ifString());
            return;
        case Kind::array:
            writer.writeList(*value.ifArray(), writeValue, "member", false);
            return;
        // Addressing a member makes the node an object even if the loop has nothing to write, and
        // the unwritten placeholder is left out of the text. Without it an empty object would come
        // out as null.
        case Kind::object:
            (void)writer["placeholder-never-written"];
            for (const auto &[key, member] : *value.ifObject()) {
                writeValue(member, *writer[NodeInfo(key)]);
            }
            return;
    }
}

// What was meant, described from the value itself rather than from our own reading of the text.
std::string describe(const Value &value) {
    // A lambda cannot call itself by name, so it goes through a std::function captured by
    // reference. It is used only while this call runs.
    std::function<std::string(const Value &)> of = [&](const Value &v) -> std::string {
        using Kind = Value::Kind;
        switch (v.kind()) {
            case Kind::null:
                return "n";
            case Kind::boolean:
                return *v.ifBool() ? "t" : "f";
            // The letter follows the kind held in the Value, so an integer that was written as a
            // real, or the reverse, shows up as a difference.
            case Kind::integer:
                return "i" + std::to_string(*v.ifInteger()) + ";";
            case Kind::real:
                return "d" + testsupport::ieeeBits(*v.ifReal());
            case Kind::string:
                return "s" + toHex(*v.ifString()) + ";";
            case Kind::array: {
                std::string out = "[";
                for (const auto &element : *v.ifArray()) {
                    out += (out.size() > 1 ? "," : "") + of(element);
                }
                return out + "]";
            }
            case Kind::object: {
                // Sorts the members by the bytes of their names, because the description must not
                // depend on the order they were set in.
                std::map<std::string, std::string> members;
                for (const auto &[key, member] : *v.ifObject()) {
                    members[key] = of(member);
                }
                std::string out = "{";
                for (const auto &[key, member] : members) {
                    out += (out.size() > 1 ? "," : "") + ("s" + toHex(key) + ";:") + member;
                }
                return out + "}";
            }
        }
        return "?";
    };
    return of(value);
}

TEST(JSONOracle, PythonReadsOurTextAsTheValuesWritten) {
    // A fixed seed makes the generator give the same numbers on each run, so a failure can be
    // repeated.
    std::mt19937 random(20260);
    std::vector<Value> values;
    for (int i = 0; i < 300; ++i) {
        values.push_back(randomValue(random, 4));
    }
    std::string input;
    for (const Value &value : values) {
        const auto writer = std::make_shared<Writer>(NodeInfo());
        writeValue(value, *writer);
        // One body a line, in hex, so that nothing inside a body can break the line.
        input += toHex(writer->data()) + "\n";
    }
    // All 300 bodies go through a single run of Python, which answers with one description a line
    // in the same order.
    const auto python = ::testsupport::runPython(
        std::string(kDescribe) + R"(
for line in open(sys.argv[1]):
    print(describe(json.loads(bytes.fromhex(line.strip()).decode('utf-8'))))
)",
        input);
    // Stops here if the script failed, and shows its output, since comparing its lines would then
    // only hide the cause.
    ASSERT_EQ(python.status, 0) << python.out;
    std::vector<std::string> want;
    for (const Value &value : values) {
        want.push_back(describe(value));
    }
    testsupport::expectLines(python.out, want);
}

// The same value as a tree of nlohmann-json, whose compact dump (every "/" then written "\/") our text has always been.
nlohmann::ordered_json nlohmannOf(const Value &value) {
    using Kind = Value::Kind;
    switch (value.kind()) {
        case Kind::null:
            return nullptr;
        case Kind::boolean:
            return *value.ifBool();
        case Kind::integer:
            return *value.ifInteger();
        case Kind::real:
            return *value.ifReal();
        case Kind::string:
            return *value.ifString();
        case Kind::array: {
            // Made as an explicit array, because a default nlohmann value is null and would dump
            // as "null" when there are no elements.
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const auto &element : *value.ifArray()) {
                array.push_back(nlohmannOf(element));
            }
            return array;
        }
        case Kind::object: {
            // The ordered form keeps members in the order of insertion, which is how the writer
            // puts them out. A sorted object would differ in bytes though equal in value.
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (const auto &[key, member] : *value.ifObject()) {
                object[key] = nlohmannOf(member);
            }
            return object;
        }
    }
    return nullptr;
}

TEST(JSONOracle, OurTextIsByteForByteNlohmannsDumpWithSlashesEscaped) {
    std::mt19937 random(1020);
    for (int i = 0; i < 400; ++i) {
        const Value value = randomValue(random, 4);
        const auto writer = std::make_shared<Writer>(NodeInfo());
        writeValue(value, *writer);
        std::string want;
        // Dumps without indentation, leaves characters beyond ASCII unescaped, and throws on text
        // that is not UTF-8.
        for (const char c : nlohmannOf(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict)) {
            // Outside strings JSON has no slash, so a backslash before each one changes only
            // string contents.
            if (c == '/') {
                want += '\\';
            }
            want += c;
        }
        ASSERT_EQ(textOf(writer->data()), want) << describe(value);
    }
    // Numbers at the edges of the dump's formats, and every control character.
    const auto numbers = std::make_shared<Writer>(NodeInfo());
    const double doubles[] = {1e15, 1e16, 1e-4, 1e-5, 123456789012345678.0, 1.5e300, -1e-300, 0.0, -0.0, 2.0, 1e21};
    nlohmann::ordered_json want = nlohmann::ordered_json::array();
    numbers->writeList(
        std::vector<double>(std::begin(doubles), std::end(doubles)),
        WritingClosures::writeDouble<Writer>,
        "member",
        false);
    for (const double d : doubles) {
        want.push_back(d);
    }
    // Numbers contain no slash, so the dump is compared as it stands.
    EXPECT_EQ(textOf(numbers->data()), want.dump());
    std::string controls;
    // Adds the 32 control characters one at a time, beginning with NUL, which would end a plain
    // literal.
    for (int c = 0; c < 0x20; ++c) {
        controls += static_cast<char>(c);
    }
    controls += "\x7f\"\\";
    const auto text = std::make_shared<Writer>(NodeInfo());
    text->writeString(controls);
    EXPECT_EQ(textOf(text->data()), nlohmann::ordered_json(controls).dump());
}

TEST(JSONOracle, WeReadPythonsTextAsTheValuesItWrote) {
    // Python writes the documents here and describes them itself. Every second one escapes
    // characters beyond ASCII and every third is indented, so the reader meets both spellings and
    // extra white space. The "deep" document is an object around 511 lists, which is exactly the
    // 512 levels allowed. The last few pin exponents, signed zeros, escapes and a whole number too
    // large for 64 bits.
    const auto python = ::testsupport::runPython(std::string(kDescribe) + R"(
rnd = random.Random(8259)
texts = ['', 'a/b', '"\\', '\x00\x1f', 'caf\u00e9', '\U0001F600', '\u2028', '\ud7ff\ue000\uffff']
def value(depth):
    kind = rnd.randrange(8 if depth > 0 else 6)
    if kind == 0: return None
    if kind == 1: return rnd.random() < 0.5
    if kind == 2: return rnd.choice([0, -1, 2**63 - 1, -2**63, 2**63, 2**64 - 1, 2**64, -2**63 - 1, rnd.randrange(-10**6, 10**6)])
    if kind == 3: return rnd.choice([0.1, -0.0, 1e-7, 1.5e300, 5e-324, 1e16, 2.5, float(2**53 + 2)])
    if kind in (4, 5): return rnd.choice(texts) + str(rnd.randrange(100))
    if kind == 6: return [value(depth - 1) for _ in range(rnd.randrange(4))]
    return {rnd.choice(texts) + str(rnd.randrange(50)): value(depth - 1) for _ in range(rnd.randrange(4))}
documents = []
for i in range(300):
    v = value(4)
    documents.append(json.dumps(v, ensure_ascii=(i % 2 == 0), indent=(2 if i % 3 == 0 else None)))
deep = 0
for _ in range(511):
    deep = [deep]
documents.append(json.dumps({'deep': deep}))
documents += ['1E+2', '-0', '-0.0', '[1e-400]', '"\\ud83d\\ude00 \\u00e9 \\/ \\b\\f\\n\\r\\t"', '18446744073709551616']
for text in documents:
    print(text.encode('utf-8').hex(), describe(json.loads(text)))
)");
    ASSERT_EQ(python.status, 0) << python.out;
    // 300 random documents, the deep one and the six fixed texts make 307. The count catches lines
    // that were lost, which comparing only the lines received would miss.
    testsupport::expectEachCase(python.out, 307, [](const Data &body) { return describe(*Reader::from(body)); });
}

} // namespace

} // namespace clientruntime::json
