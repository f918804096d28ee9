/*
 * Tests the CBOR reader and writer against hand-written hex, then against Python's cbor2 as an
 * independent codec. Reader tests parse a body and ask its nodes for typed values; writer tests
 * make calls on a fresh root and compare its bytes. The oracle tests compare descriptions in one
 * notation, built by describe here and by its Python namesake, so a change to one needs the same
 * change in the other. randomValue and writeValue supply the writing direction, while the script
 * makes its own values for the reading one.
 */
#include "FormatsTestSupport.h"

#include "clientruntime/ReadingClosures.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/WriterError.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/cbor/Reader.h"
#include "clientruntime/cbor/Writer.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"

#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace clientruntime::cbor {

namespace {

using runtimekit::CBORType;
using testsupport::Colour;
using testsupport::fromHex;
using testsupport::Priority;
using testsupport::toHex;

// The C libraries up, as the operation pipeline has them.
const bool kInitialized = [] {
    // Runs while the globals are initialised, so the kit is up before gtest calls a test body; the
    // bool only gives the call a place.
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

std::shared_ptr<Reader> parse(std::string_view hex) {
    return Reader::from(fromHex(hex));
}

// Plain seconds let the expectations name numbers such as 1515531081.5, and an absent instant
// stays comparable with nullopt.
std::optional<double> seconds(std::optional<Instant> instant) {
    return instant ? std::optional(instant->time_since_epoch().count()) : std::nullopt;
}

TEST(CBORReader, AnEmptyBodyIsNull) {
    const auto root = Reader::from(Data());
    EXPECT_FALSE(root->hasContent());
    // A body without bytes counts as null, not as missing: the answer is true, where a key that a
    // map lacks gives nullopt.
    EXPECT_EQ(root->readNullIfPresent(), true);
    EXPECT_EQ(root->readStringIfPresent(), std::nullopt);
    EXPECT_EQ(root->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(root->readBoolIfPresent(), std::nullopt);
    EXPECT_EQ(root->readDataIfPresent(), std::nullopt);
    EXPECT_EQ(root->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
}

// The integer 1 is asked for as each kind. Number reads convert it, to floating point too, while
// text, flag and document reads give nullopt and do not throw.
TEST(CBORReader, ScalarsOfTheKindsEachReadTakes) {
    const auto root = parse("A1 61 61 01");
    const Reader &a = *(*root)["a"];
    EXPECT_EQ(a.readInt8IfPresent(), 1);
    EXPECT_EQ(a.readInt16IfPresent(), 1);
    EXPECT_EQ(a.readIntIfPresent(), 1);
    EXPECT_EQ(a.readFloatIfPresent(), 1.0f);
    EXPECT_EQ(a.readDoubleIfPresent(), 1.0);
    EXPECT_EQ(a.readStringIfPresent(), std::nullopt);
    EXPECT_EQ(a.readBoolIfPresent(), std::nullopt);
    EXPECT_EQ(a.readDocumentIfPresent(), std::nullopt);
    // Three answers are possible: true for a null, false for another value, nullopt for a missing
    // key. Looking up a missing key still returns a node that can be asked, one without content.
    EXPECT_EQ(a.readNullIfPresent(), false);
    EXPECT_FALSE((*root)["b"]->hasContent());
    EXPECT_EQ((*root)["b"]->readNullIfPresent(), std::nullopt);

    const auto null = parse("A1 61 61 F6");
    EXPECT_FALSE((*null)["a"]->hasContent());
    EXPECT_EQ((*null)["a"]->readNullIfPresent(), true);

    // Text read as data is decoded as Base64: QUJD gives 41 42 43, while the three characters ABC
    // are no complete group and give nullopt. A byte string is taken as it is.
    EXPECT_EQ(parse("64 51 55 4A 44")->readDataIfPresent(), (Data{0x41, 0x42, 0x43}));
    EXPECT_EQ(parse("63 41 42 43")->readDataIfPresent(), std::nullopt);
    EXPECT_EQ(parse("43 01 02 03")->readDataIfPresent(), (Data{1, 2, 3}));
    EXPECT_EQ(parse("42 C3 A9")->readStringIfPresent(), "\u00e9"); // bytes that are UTF-8
    EXPECT_EQ(parse("41 FF")->readStringIfPresent(), std::nullopt);
    EXPECT_EQ(parse("F5")->readBoolIfPresent(), true);
    // The double is rounded to the nearest float; unlike the integer reads, this one does not
    // insist on an exact fit.
    EXPECT_EQ(parse("FB 3F B9 99 99 99 99 99 9A")->readFloatIfPresent(), 0.1f);
    EXPECT_EQ(parse("F9 3C 00")->readDoubleIfPresent(), 1.0);
    EXPECT_EQ(parse("63 72 65 64")->readEnumIfPresent<Colour>(), Colour(Colour::red));
    EXPECT_EQ(parse("43 72 65 64")->readEnumIfPresent<Colour>(), Colour(Colour::red));
    EXPECT_EQ(parse("02")->readEnumIfPresent<Priority>(), Priority(2));
    // Bytes after the first complete item are not read.
    EXPECT_EQ(parse("01 02")->readIntIfPresent(), 1);
    EXPECT_EQ(parse("01 FF FF")->readIntIfPresent(), 1);
}

// An integer that does not fit the type asked for reads as absent.
TEST(CBORReader, IntegersOutsideTheTypeReadAsAbsent) {
    struct Case {
        const char *hex;
        std::optional<std::int64_t> int8, int16, int64;
    };
    const std::optional<std::int64_t> none;
    // The rows sit on both sides of the limits. A negative integer is stored as n and means -1 -
    // n, so 38 7F is -1 - 127 = -128 and fits eight bits, while 38 80 is -129 and does not.
    const Case cases[] = {
        {"18 7F", 127, 127, 127},
        {"18 80", none, 128, 128},
        {"38 7F", -128, -128, -128},
        {"38 80", none, -129, -129},
        {"19 80 00", none, none, 32768},
        {"39 7F FF", none, -32768, -32768},
        {"1B 7F FF FF FF FF FF FF FF", none, none, std::numeric_limits<std::int64_t>::max()},
        {"1B 80 00 00 00 00 00 00 00", none, none, none},
        {"3B 7F FF FF FF FF FF FF FF", none, none, std::numeric_limits<std::int64_t>::min()},
        {"1A 00 01 00 02", none, none, 65538}, // Priority's raw values are 32 bits: this is not 2
        {"1B 00 00 00 01 00 00 00 02", none, none, 4294967298},
        {"F9 3C 00", none, none, none}, // a float is no integer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        const auto root = parse(c.hex);
        EXPECT_EQ(root->readInt8IfPresent(), c.int8);
        EXPECT_EQ(root->readInt16IfPresent(), c.int16);
        EXPECT_EQ(root->readIntIfPresent(), c.int64);
        // No row may become a Priority by losing its high bits: 65538 is 2^16 + 2 and 4294967298
        // is 2^32 + 2, so a cut to 16 or 32 bits would leave 2.
        EXPECT_EQ(root->readEnumIfPresent<Priority>(), std::nullopt);
    }
    // Too large for int64, 2^64 - 1 still reads as a double, rounded to 2^64.
    EXPECT_EQ(parse("1B FF FF FF FF FF FF FF FF")->readDoubleIfPresent(), 18446744073709551615.0);
    EXPECT_EQ(parse("3B 7F FF FF FF FF FF FF FF")->readFloatIfPresent(), -0x1p63f);
}

TEST(CBORReader, TimestampsFromNumbersWhateverTheFormatAndFromTexts) {
    const auto epoch = parse("A1 61 61 1A 5A 55 2B 49");
    // A number already is seconds since the epoch, so the format plays no part.
    for (const TimestampFormat format : allTimestampFormats) {
        EXPECT_EQ(seconds((*epoch)["a"]->readTimestampIfPresent(format)), 1515531081.0);
    }
    // 74 heads a text of 0x14 = 20 bytes, the length of this timestamp, so another text needs
    // another head. For texts the format does matter, as the epochSeconds read shows.
    const auto text = Reader::from(fromHex("A1 61 61 74" + toHex(std::string_view("2018-01-09T20:51:21Z"))));
    EXPECT_EQ(seconds((*text)["a"]->readTimestampIfPresent(TimestampFormat::dateTime)), 1515531081.0);
    EXPECT_EQ((*text)["a"]->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    EXPECT_EQ(
        seconds(parse("C1 FB 41 D6 95 4A D2 60 00 00")->readTimestampIfPresent(TimestampFormat::dateTime)),
        1515531081.5);
    EXPECT_EQ(seconds(parse("20")->readTimestampIfPresent(TimestampFormat::epochSeconds)), -1.0);
    EXPECT_EQ(seconds(parse("F9 38 00")->readTimestampIfPresent(TimestampFormat::epochSeconds)), 0.5);
    // Not finite, or beyond the years 0001 to 9999: absent, as the formatter's texts.
    for (const char *hex :
         {"FA 7F 80 00 00",
          "FA 7F C0 00 00",
          "C1 FB 7E 37 E4 3C 88 00 75 9C",
          "1B 00 00 00 3B 00 00 00 00",
          "3B 00 00 00 3B 00 00 00 00",
          "F5"}) {
        // 1B 00 00 00 3B 00 00 00 00 is 59 * 2^32 = 253403070464, just past the last second of the
        // year 9999, 253402300799. The 3B row is -253403070465, long before the year 1, and F5 is
        // a flag, not a number.
        SCOPED_TRACE(hex);
        EXPECT_EQ(parse(hex)->readTimestampIfPresent(TimestampFormat::epochSeconds), std::nullopt);
    }
}

// A tagged member reads as its content, and the members after it stay where they are.
TEST(CBORReader, TaggedMembersReadAsTheirContent) {
    // {"when": 0("2018-01-09T20:51:21Z"), "big": 2(h'0100'), "n": 2}
    const auto root = parse(
        "A3 64 77 68 65 6E C0 74" + toHex(std::string_view("2018-01-09T20:51:21Z")) +
        "63 62 69 67 C2 42 01 00 61 6E 02");
    // The tags C0 and C2 are heads of their own before the content. Were one taken for a member's
    // value, the members after it would shift and n would not read as 2.
    EXPECT_EQ(seconds((*root)["when"]->readTimestampIfPresent(TimestampFormat::dateTime)), 1515531081.0);
    EXPECT_EQ((*root)["big"]->readDataIfPresent(), (Data{0x01, 0x00}));
    EXPECT_EQ((*root)["n"]->readIntIfPresent(), 2);
    // [2(h'01'), "b"]
    const auto list = parse("82 C2 41 01 61 62");
    // List elements are looked up by their decimal index written as a text.
    EXPECT_EQ((*list)["0"]->readDataIfPresent(), (Data{0x01}));
    EXPECT_EQ((*list)["1"]->readStringIfPresent(), "b");
}

TEST(CBORReader, MapsSkipNullEntriesAndListsReadInOrder) {
    // This closure requires a text. A null entry is dropped from the map, but an entry of another
    // kind, such as the integer 1, throws.
    const auto strings = ReadingClosures::readString<Reader>;
    EXPECT_EQ(
        parse("A1 61 6B F6")->readMapIfPresent(strings, "key", "value", false), (std::map<std::string, std::string>{}));
    try {
        (void)parse("A1 61 6B 01")->readMapIfPresent(strings, "key", "value", false);
        ADD_FAILURE() << "an integer read as a required string";
    } catch (const ReaderError &error) {
        EXPECT_EQ(error.errorCase(), ReaderError::Case::requiredValueNotPresent);
    }
    EXPECT_EQ(parse("A0")->readMapIfPresent(strings, "key", "value", false), (std::map<std::string, std::string>{}));
    // Empty containers keep their kind: an empty array reads as no map at all, not as an empty
    // one.
    EXPECT_EQ(parse("80")->readMapIfPresent(strings, "key", "value", false), std::nullopt);
    EXPECT_EQ(
        parse("BF 61 62 61 79 61 61 61 78 FF")->readMapIfPresent(strings, "key", "value", false),
        (std::map<std::string, std::string>{{"a", "x"}, {"b", "y"}}));

    const auto list = parse("82 61 61 61 62");
    EXPECT_EQ(list->readListIfPresent(strings, "member", false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ((*list)["1"]->readStringIfPresent(), "b");
    EXPECT_EQ((*list)["2"]->readStringIfPresent(), std::nullopt);
    EXPECT_EQ((*list)["1"]->parent().get(), list.get());
    EXPECT_EQ(parse("80")->readListIfPresent(strings, "member", false), (std::vector<std::string>{}));
    EXPECT_EQ(parse("A0")->readListIfPresent(strings, "member", false), std::nullopt);
    // Lists do not drop nulls as maps do, since that would shift the later elements. With required
    // members the read throws; with optional ones a nullopt keeps the place.
    EXPECT_THROW((void)parse("82 61 61 F6")->readListIfPresent(strings, "member", false), ReaderError);
    EXPECT_EQ(
        parse("82 61 61 F6")->readListIfPresent(optionalFormOf<Reader>(strings), "member", false),
        (std::vector<std::optional<std::string>>{"a", std::nullopt}));
}

// Children share the decoded tree rather than copying their part of it: a deep body with a large leaf costs the
// leaf once.
TEST(CBORReader, NodesShareTheDecodedTree) {
    // Builds 500 one-element array heads (81) around a byte string whose head states 0x00100000 =
    // 2^20 bytes. Two hex digits make a byte, hence twice as many characters.
    std::string hex;
    for (int i = 0; i < 500; ++i) {
        hex += "81";
    }
    hex += "5A 00 10 00 00" + std::string(2 * (1 << 20), '0');
    const auto root = parse(hex);
    const Reader *node = root.get();
    for (int i = 0; i < 500; ++i) {
        const Reader *child = node->children().front().get();
        // Compares addresses, not contents: a copied subtree would be equal but live elsewhere.
        EXPECT_EQ(child->cborValue(), &node->cborValue()->getIf<CBORType::Array>()->front());
        node = child;
    }
    EXPECT_EQ(node->readDataIfPresent()->size(), std::size_t{1} << 20);
}

TEST(CBORReader, MalformedBodiesFailWithTheDecodersError) {
    struct Case {
        const char *hex;
        int code;
    };
    // 19 01 promises two bytes and has one, A1 61 lacks its key's letter, and 1C uses a reserved
    // length code. A1 01 02 is well formed but has an integer key, and the 3B row is -2^64, below
    // the int64 range; these two give the unexpected-type code.
    const Case cases[] = {
        {"19 01", TAZU_ERROR_INVALID_CBOR},
        {"A1 61", TAZU_ERROR_INVALID_CBOR},
        {"A1 01 02", TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"3B FF FF FF FF FF FF FF FF", TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"1C", TAZU_ERROR_INVALID_CBOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        try {
            (void)parse(c.hex);
            ADD_FAILURE() << "no failure";
        } catch (const runtimekit::CommonRunTimeError &error) {
            EXPECT_EQ(error.crtError().code, c.code);
        }
    }
    // Nested array heads with no innermost item: the failure has to arrive as the exception, not
    // as an exhausted stack.
    EXPECT_THROW((void)Reader::from(Data(100'000, 0x81)), runtimekit::CommonRunTimeError);
}

// Each call gets a new root and takes the bytes after |write| has run, so the cases share no
// nodes.
Data written(const std::function<void(Writer &)> &write) {
    const auto writer = std::make_shared<Writer>("");
    write(*writer);
    return writer->data();
}

TEST(CBORWriter, WritesTheBytesOfItsValues) {
    struct Case {
        const char *name;
        std::function<void(Writer &)> write;
        const char *want;
    };
    const Instant t(std::chrono::duration<double>(1515531081));
    const auto strings = WritingClosures::writeString<Writer>;
    // The root is a map of no stated length, BF to FF, even when empty. A member addressed but
    // given neither a value nor children, as c, leaves no key, while s, which has children, is
    // written as an empty map although they are not.
    const Case cases[] = {
        {"nothing", [](Writer &) {}, "BF FF"},
        {"members in the order first addressed",
         [](Writer &w) {
             w["a"]->writeString("x");
             w["b"]->writeInt(5);
             (void)w["c"];
         },
         "BF 61 61 61 78 61 62 05 FF"},
        {"a nested structure with nothing written",
         [](Writer &w) {
             (void)(*w["s"])["x"];
             (void)(*w["s"])["y"];
         },
         "BF 61 73 BF FF FF"},
        {"an epoch timestamp",
         [&](Writer &w) { w["t"]->writeTimestamp(t, TimestampFormat::epochSeconds); },
         "BF 61 74 C1 1A 5A 55 2B 49 FF"},
        {"an absent timestamp in another format",
         [](Writer &w) { w["t"]->writeTimestamp(std::nullopt, TimestampFormat::dateTime); },
         "BF FF"},
        {"a list",
         [&](Writer &w) {
             w["l"]->writeList(std::vector<std::string>{"a", "b"}, strings, "member", false);
         },
         "BF 61 6C 82 61 61 61 62 FF"},
        {"a list element that writes nothing is left out",
         [&](Writer &w) {
             // The count covers what is written: three elements with one absent give 82, not 83.
             // Keeping a null in place takes a closure such as sparseFormOf makes.
             w["l"]->writeList(
                 std::vector<std::optional<std::string>>{"a", std::nullopt, "b"}, strings, "member", false);
         },
         "BF 61 6C 82 61 61 61 62 FF"},
        {"numbers in their shortest exact forms",
         [](Writer &w) {
             // The whole double 2.0 becomes the integer 02, and integers take the least room: 200
             // is 18 C8, and -128 is 38 7F. The float 1.5 stays a 32-bit float.
             w["f"]->writeFloat(1.5f);
             w["d"]->writeDouble(2.0);
             w["s"]->writeInt16(-2);
             w["u"]->writeUInt8(200);
             w["i"]->writeInt8(-128);
         },
         "BF 61 66 FA 3F C0 00 00 61 64 02 61 73 21 61 75 18 C8 61 69 38 7F FF"},
        {"a map of structures, definite",
         [](Writer &w) {
             // Writing a map on the root itself replaces the open form BF to FF by a counted one.
             // z writes nothing for its 0 and is left out of the count, so the head is A2, not A3.
             w.writeMap(
                 std::map<std::string, std::int64_t>{{"y", 2}, {"x", 1}, {"z", 0}},
                 [](std::int64_t v, Writer &entry) {
                     if (v > 0) {
                         entry["v"]->writeInt(v);
                     }
                 },
                 "key",
                 "value",
                 false);
         },
         "A2 61 78 A1 61 76 01 61 79 A1 61 76 02"},
        {"bytes, a flag, null, enumerations and a document, which is not written",
         [](Writer &w) {
             // writeNull puts an explicit F6 under its key, whereas the document leaves no key d
             // at all.
             w["b"]->writeData(Data{1, 2});
             w["t"]->writeBool(true);
             w["n"]->writeNull();
             w["c"]->writeEnum(std::optional(Colour(Colour::green)));
             w["p"]->writeEnum(std::optional(Priority(1)));
             w["d"]->writeDocument(StringDocument("x"));
         },
         "BF 61 62 42 01 02 61 74 F5 61 6E F6 61 63 65 67 72 65 65 6E 61 70 01 FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHex(written(c.write)), toHex(fromHex(c.want)));
    }
}

TEST(CBORWriter, TimestampsOnlyAsEpochSecondsAndFailuresLeaveTheNode) {
    const auto writer = std::make_shared<Writer>("");
    const auto t = (*writer)["t"];
    // The node gets a value first, so that the last line can show that none of the four refused
    // writes replaced or cleared it.
    t->writeInt(1);
    try {
        t->writeTimestamp(Instant(std::chrono::duration<double>(1)), TimestampFormat::dateTime);
        ADD_FAILURE() << "no failure";
    } catch (const WriterError &error) {
        EXPECT_EQ(error.message(), "Only .epochSeconds timestamp format is supported!");
    }
    EXPECT_THROW(t->writeTimestamp(Instant(), TimestampFormat::httpDate), WriterError);
    // Throws from inside a container, so a half-built list or map must not reach the node.
    auto refuse = [](const std::string &, Writer &) { throw WriterError::invalidType("no"); };
    EXPECT_THROW(t->writeList(std::vector<std::string>{"a"}, refuse, "member", false), WriterError);
    EXPECT_THROW(
        t->writeMap(std::map<std::string, std::string>{{"k", "a"}}, refuse, "key", "value", false), WriterError);
    EXPECT_EQ(toHex(writer->data()), toHex(fromHex("BF 61 74 01 FF")));
}

// The description both sides give a CBOR value: i<decimal>; for integers, d<IEEE bits> for floats, b<hex>; for
// bytes, s<UTF-8 hex>; for texts, T<IEEE bits of the seconds> for dates, t f n u, arrays and maps (keys in byte
// order). |asWritten|: a whole double is described as the integer the encoder writes for it.
std::string describe(const CBORType &value, bool asWritten) {
    using testsupport::ieeeBits;
    switch (value.kind()) {
        case CBORType::Kind::uint:
            return "i" + std::to_string(*value.getIf<std::uint64_t>()) + ";";
        case CBORType::Kind::int_:
            return "i" + std::to_string(*value.getIf<std::int64_t>()) + ";";
        case CBORType::Kind::double_: {
            // What the encoder writes for a whole double is an integer.
            const double d = *value.getIf<double>();
            // For example, 2.0 becomes i2; and -0.0 becomes i0;. The bounds are checked before the
            // cast because 2^63 does not fit int64, so it keeps its float form; NaN fails the
            // first comparison and keeps its own too.
            if (asWritten && std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) {
                return "i" + std::to_string(static_cast<std::int64_t>(d)) + ";";
            }
            // Bits, not digits, so that 0.0 and -0.0 differ and no rounding in print hides a
            // difference.
            return "d" + ieeeBits(d);
        }
        case CBORType::Kind::bytes:
            return "b" + toHex(*value.getIf<CBORType::Bytes>()) + ";";
        case CBORType::Kind::text:
            return "s" + toHex(*value.getIf<std::string>()) + ";";
        case CBORType::Kind::array: {
            std::string out = "[";
            for (const CBORType &element : *value.getIf<CBORType::Array>()) {
                out += (out.size() > 1 ? "," : "") + describe(element, asWritten);
            }
            return out + "]";
        }
        case CBORType::Kind::map: {
            std::string out = "{";
            for (const auto &[key, member] : *value.getIf<CBORType::Map>()) {
                out += (out.size() > 1 ? "," : "") + ("s" + toHex(key) + ";:") + describe(member, asWritten);
            }
            return out + "}";
        }
        case CBORType::Kind::date:
            return "T" + ieeeBits(value.getIf<CBORType::Date>()->secondsSince1970);
        case CBORType::Kind::bool_:
            return *value.getIf<bool>() ? "t" : "f";
        case CBORType::Kind::null:
            return "n";
        case CBORType::Kind::undefined:
            return "u";
        // The Python side has no such mark, so a kind without a notation shows up as a mismatch.
        default:
            return "?";
    }
}

// The start of a script, to which each oracle test adds its own part. True and False are tested
// before int because a Python bool is also an int, and keys are sorted by their UTF-8 bytes to
// match the order described above.
constexpr const char *kDescribe = R"(
import cbor2, datetime, random, struct, sys

def bits(d):
    return struct.pack('>d', d).hex()

def describe(v):
    if v is None: return 'n'
    if v is True: return 't'
    if v is False: return 'f'
    if v is cbor2.undefined: return 'u'
    if isinstance(v, int): return 'i%d;' % v
    if isinstance(v, float): return 'd' + bits(v)
    if isinstance(v, bytes): return 'b' + v.hex() + ';'
    if isinstance(v, str): return 's' + v.encode('utf-8').hex() + ';'
    if isinstance(v, datetime.datetime): return 'T' + bits(v.timestamp())
    if isinstance(v, list): return '[' + ','.join(describe(x) for x in v) + ']'
    keys = sorted(v, key=lambda k: k.encode('utf-8'))
    return '{' + ','.join('s' + k.encode('utf-8').hex() + ';:' + describe(v[k]) for k in keys) + '}'
)";

// A tree of the values the writer writes, at random.
CBORType randomValue(std::mt19937 &random, int depth) {
    // The explicit length keeps the zero byte, at which a plain C string would end.
    static const std::string kTexts[] = {"", "a", "caf\u00e9", "\U0001F600", std::string("\0x", 2), "key"};
    // Cases 8 and 9 recurse with depth - 1. At depth 0 the draw is cut to 0 to 7, all of them
    // scalars, which ends the recursion.
    switch (random() % (depth > 0 ? 10 : 8)) {
        case 0:
            return CBORType::null();
        case 1:
            return CBORType::bool_(random() % 2 == 0);
        case 2: {
            // 23 still fits the head byte and 24 needs another, and both ends of int64 are here.
            // The last pick is a 32-bit draw widened before the minus, so negating it cannot
            // overflow.
            const std::int64_t picks[] = {
                0,
                -1,
                23,
                24,
                -25,
                255,
                65536,
                std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max(),
                -static_cast<std::int64_t>(random())};
            return CBORType::int_(picks[random() % 10]);
        }
        case 3: {
            // Of these, 2.0, -0.0 and -0x1p63 are expected back as integers, while 0x1p63 is just
            // too large and stays a float.
            const double picks[] = {0.1, 1.5, -0.0, 1e300, 2.0, 0x1p63, -0x1p63, 3.4028234663852886e38, 1e-310};
            return CBORType::double_(picks[random() % 9]);
        }
        case 4:
            return CBORType::bytes(CBORType::Bytes(random() % 30, static_cast<std::uint8_t>(random())));
        case 5:
            return CBORType::text(kTexts[random() % 6] + std::to_string(random() % 1000));
        case 6:
            // Half a second is exact in binary, so the seconds can be compared bit by bit.
            return CBORType::date(static_cast<double>(random() % 2'000'000'000) + (random() % 2 == 0 ? 0.5 : 0.0));
        case 7:
            // Kept below 256 so that the cast to 8 bits in writeValue loses nothing.
            return CBORType::uint(random() % 256);
        case 8: {
            CBORType::Array array;
            for (std::uint32_t n = random() % 4; n > 0; --n) {
                array.push_back(randomValue(random, depth - 1));
            }
            return CBORType::array(std::move(array));
        }
        default: {
            CBORType::Map map;
            for (std::uint32_t n = random() % 4; n > 0; --n) {
                // A key drawn twice overwrites the earlier entry, so a map may end up smaller than
                // n.
                map.insert_or_assign(
                    kTexts[random() % 6] + std::to_string(random() % 20), randomValue(random, depth - 1));
            }
            return CBORType::map(std::move(map));
        }
    }
}

// |value| through the writer's operations: maps alternately member by member and as a whole.
void writeValue(const CBORType &value, Writer &writer) {
    switch (value.kind()) {
        case CBORType::Kind::null:
            writer.writeNull();
            break;
        case CBORType::Kind::bool_:
            writer.writeBool(*value.getIf<bool>());
            break;
        case CBORType::Kind::int_:
            writer.writeInt(*value.getIf<std::int64_t>());
            break;
        case CBORType::Kind::uint:
            writer.writeUInt8(static_cast<std::uint8_t>(*value.getIf<std::uint64_t>()));
            break;
        case CBORType::Kind::double_:
            writer.writeDouble(*value.getIf<double>());
            break;
        case CBORType::Kind::bytes:
            writer.writeData(*value.getIf<CBORType::Bytes>());
            break;
        case CBORType::Kind::text:
            writer.writeString(*value.getIf<std::string>());
            break;
        case CBORType::Kind::date:
            writer.writeTimestamp(
                Instant(std::chrono::duration<double>(value.getIf<CBORType::Date>()->secondsSince1970)),
                TimestampFormat::epochSeconds);
            break;
        case CBORType::Kind::array:
            // Passes itself as the element closure, so nesting is plain recursion. A null element
            // calls writeNull and so keeps its place in the list.
            writer.writeList(*value.getIf<CBORType::Array>(), writeValue, "member", false);
            break;
        case CBORType::Kind::map: {
            const auto &map = *value.getIf<CBORType::Map>();
            // Sizes 0 and 2 go as a whole, 1 and 3 member by member, which covers the counted and
            // the open form. An empty map has to go whole: member by member it would make no call,
            // and its key would be missing from the output.
            if (map.empty() || map.size() % 2 == 0) {
                writer.writeMap(map, writeValue, "key", "value", false);
            } else {
                for (const auto &[key, member] : map) {
                    writeValue(member, *writer[key]);
                }
            }
            break;
        }
        default:
            break;
    }
}

TEST(CBOROracle, Cbor2DecodesOurBytesAsTheValuesWritten) {
    // The fixed seed keeps the random draws the same from run to run.
    std::mt19937 random(8949);
    std::vector<CBORType> values;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        // Roots written member by member, as structures are.
        CBORType::Map members;
        for (std::uint32_t n = 1 + random() % 4; n > 0; --n) {
            members.insert_or_assign("m" + std::to_string(n), randomValue(random, 4));
        }
        values.push_back(CBORType::map(members));
        const auto writer = std::make_shared<Writer>("");
        for (const auto &[key, member] : members) {
            writeValue(member, *(*writer)[key]);
        }
        // One body a line, in the order of |values|, because the descriptions are matched by
        // position.
        input += toHex(writer->data()) + "\n";
    }
    const auto python = ::testsupport::runPython(
        std::string(kDescribe) + R"(
for line in open(sys.argv[1]):
    print(describe(cbor2.loads(bytes.fromhex(line.strip()))))
)",
        input);
    // Stops if the script failed, for instance because cbor2 cannot be imported, before its output
    // is taken for descriptions.
    ASSERT_EQ(python.status, 0) << python.out;
    std::vector<std::string> want;
    for (const CBORType &value : values) {
        // Passes true because the bytes hold integers for whole doubles: 2.0 went out as 02, and
        // Python describes that as i2;.
        want.push_back(describe(value, true));
    }
    testsupport::expectLines(python.out, want);
}

TEST(CBOROracle, WeReadWhatCbor2Wrote) {
    // Python makes the values here and prints the bytes of each beside its description. Even
    // rounds use the canonical encoding and odd ones the ordinary one, so the reader meets both.
    const auto python = ::testsupport::runPython(std::string(kDescribe) + R"(
rnd = random.Random(7049)
texts = ['', 'a', 'caf\u00e9', '\U0001F600', '\x00x']
def value(depth):
    kind = rnd.randrange(10 if depth > 0 else 8)
    if kind == 0: return rnd.choice([None, cbor2.undefined])
    if kind == 1: return rnd.random() < 0.5
    if kind == 2: return rnd.choice([0, -1, 23, 24, -24, -25, 2**63 - 1, -2**63, 2**64 - 1, rnd.randrange(-2**40, 2**40)])
    if kind == 3: return rnd.choice([0.1, 1.5, -0.0, 65504.0, 1e300, 5e-324, float('inf'), 2.0 ** 70])
    if kind == 4: return bytes(rnd.randrange(256) for _ in range(rnd.randrange(30)))
    if kind == 5: return rnd.choice(texts) + str(rnd.randrange(1000))
    if kind == 6: return datetime.datetime.fromtimestamp(rnd.randrange(-2**31, 2**33) + rnd.choice([0, 0.5]), datetime.timezone.utc)
    if kind == 7: return rnd.choice([0.0, 1.0]) + rnd.randrange(100)
    if kind == 8: return [value(depth - 1) for _ in range(rnd.randrange(4))]
    return {rnd.choice(texts) + str(rnd.randrange(20)): value(depth - 1) for _ in range(rnd.randrange(4))}
for i in range(300):
    v = value(4)
    data = cbor2.dumps(v, canonical=(i % 2 == 0), datetime_as_timestamp=True, timezone=datetime.timezone.utc)
    print(data.hex(), describe(v))
)");
    ASSERT_EQ(python.status, 0) << python.out;
    // Passes false because cbor2 writes a float as a float, so 1.0 keeps its bits in the
    // description. The 300 has to match the range in the script.
    testsupport::expectEachCase(
        python.out, 300, [](const Data &body) { return describe(*Reader::from(body)->cborValue(), false); });
}

} // namespace

} // namespace clientruntime::cbor
