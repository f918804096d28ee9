/*
 * Checks the JSON layer at its two levels: readJson and writeJson move between text and a Value
 * tree, while decodeJson and encodeJson move between text and typed records. Success is mostly
 * shown by round trips, and Python serves as an independent reader and writer. Failures are
 * DecodingError or EncodingError, and for decoding the tests also look at the kind, since callers
 * can tell a missing key from a null, a wrong type or corrupt data.
 */
#include "platform/foundation/JsonCoding.h"

#include "platform/testing/Python.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace platform::foundation;
using testsupport::Application;
using testsupport::Feedback;

TEST(JsonCoding, RecordRoundTripKeepsEveryMemberAndLeavesNilOut) {
    Application a = testsupport::sampleApplication();
    std::string json = encodeJson(a);
    EXPECT_EQ(decodeJson<Application>(json), a);
    // An empty optional is dropped together with its key instead of being written as null, so a
    // record with nothing set becomes an empty object.
    EXPECT_EQ(json.find("null"), std::string::npos) << json;
    EXPECT_EQ(encodeJson(Application{}), "{}");
}

TEST(JsonCoding, KeysAreWrittenInDeclarationOrder) {
    Feedback f{"fine", 5, {"x"}};
    EXPECT_EQ(encodeJson(f), R"({"comment":"fine","rating":5,"answers":["x"]})");
}

TEST(JsonCoding, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
    Application a = testsupport::sampleApplication();
    // Python re-emits our document with sorted keys and ASCII escapes: a different spelling of the same data.
    auto result = testsupport::runPython(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "assert d['order']==-42 and d['rating']==4.25 and d['enabled'] is True\n"
        "assert d['displayName']=='Note <pad> & \"friends\" \\u2014 \\u00e9'\n"
        "print(json.dumps(d,sort_keys=True,indent=2))\n",
        encodeJson(a));
    // A failed assert in the script ends Python with a nonzero status, so this must stop the test
    // before its output is decoded as JSON.
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(decodeJson<Application>(result.out), a);
}

TEST(JsonCoding, AbsentAndNullGiveNoneButAWrongTypeFailsTheWholeRecord) {
    // An unknown key is skipped along with everything nested in its value, and the members after
    // it are still read.
    auto a = decodeJson<Application>(R"({"name":null,"unknown":[1,2,{"x":1}],"order":3})");
    EXPECT_EQ(a.name, std::nullopt);
    EXPECT_EQ(a.order, 3);
    try {
        (void)decodeJson<Application>(R"({"name":"n","iconLocation":{"bucket":7}})");
        FAIL() << "a number where text belongs must fail";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
        // The path names the members from the outermost inwards, joined by dots, and ends at the
        // one that failed.
        EXPECT_EQ(e.codingPath(), "iconLocation.bucket");
    }
}

TEST(JsonCoding, RequiredMembersMustBePresentAndNotNull) {
    struct Case {
        const char *name;
        const char *json;
        DecodingError::Kind kind;
    };
    // Each row spoils one thing in an otherwise complete Feedback, so the kind can have only one
    // cause. A number of the right JSON type but with an unusable value is dataCorrupted, not
    // typeMismatch: 1.5 has a fraction, and 4294967296 is 2 to the 32nd, one past the largest
    // unsigned 32-bit integer.
    const Case cases[] = {
        {"missing key", R"({"rating":1,"answers":[]})", DecodingError::Kind::keyNotFound},
        {"null value", R"({"comment":null,"rating":1,"answers":[]})", DecodingError::Kind::valueNotFound},
        {"fraction for an integer", R"({"comment":"","rating":1.5,"answers":[]})", DecodingError::Kind::dataCorrupted},
        {"out of 32-bit range",
         R"({"comment":"","rating":4294967296,"answers":[]})",
         DecodingError::Kind::dataCorrupted},
        {"null inside a list", R"({"comment":"","rating":1,"answers":[null]})", DecodingError::Kind::valueNotFound},
        {"object for a list", R"({"comment":"","rating":1,"answers":{}})", DecodingError::Kind::typeMismatch},
        {"not an object", R"([1])", DecodingError::Kind::typeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)decodeJson<Feedback>(c.json);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would return from
            // the test.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), c.kind) << e.description();
        }
    }
    // The value decides, not the spelling: 2.0 has no fractional part, so it is accepted for an
    // integer member.
    EXPECT_EQ(decodeJson<Feedback>(R"({"comment":"","rating":2.0,"answers":[]})").rating, 2);
}

TEST(JsonCoding, MalformedDocumentsFailWithAReason) {
    struct Case {
        const char *name;
        std::string text;
    };
    // Some rows break the grammar, while others are well formed but cannot be represented: a lone
    // surrogate escape names no character, and 7e777 would overflow a double to infinity. Both
    // sorts must be refused rather than replaced by something near.
    const Case cases[] = {
        {"empty", ""},
        {"truncated", R"({"a":)"},
        {"trailing garbage", R"({} x)"},
        {"single quotes", "{'a':1}"},
        {"comment", "{} // no"},
        {"trailing comma", "[1,]"},
        {"invalid UTF-8", "\"\xff\""},
        {"lone surrogate escape", R"("\ud800")"},
        {"too deep", std::string(600, '[') + std::string(600, ']')},
        {"number beyond a double", "7e777"},
        {"negative number beyond a double", "[-1e400]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)readJson(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError &e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_FALSE(e.description().empty());
        }
    }
}

TEST(JsonCoding, NumbersJsonCannotHoldFailToEncode) {
    EXPECT_THROW((void)writeJson(Value(std::numeric_limits<double>::quiet_NaN())), EncodingError);
    EXPECT_THROW((void)writeJson(Value(std::numeric_limits<double>::infinity())), EncodingError);
    // A lone 0xC3 opens a two-byte UTF-8 sequence that never finishes, so the string is refused
    // instead of yielding a document that is not UTF-8.
    EXPECT_THROW((void)writeJson(Value(std::string("\xc3"))), EncodingError);
    // This is 9223372036854775808, one more than the largest int64, and it already fails on the
    // way into a Value, before any text is written.
    EXPECT_THROW((void)encodeValue(std::uint64_t{1} << 63), EncodingError);
}

TEST(JsonCoding, IntegersAndRealsKeepTheirValues) {
    // The first two numbers are the exact ends of the int64 range and must stay integers, because
    // a double could not hold the first without rounding. The last, 2 to the 64th minus 1, is past
    // that range and falls back to a real.
    Value v = readJson(R"([9223372036854775807,-9223372036854775808,0.1,1e300,18446744073709551615])");
    const auto &a = *v.ifArray();
    EXPECT_EQ(*a[0].ifInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(*a[1].ifInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(*a[2].ifReal(), 0.1);
    EXPECT_EQ(*a[3].ifReal(), 1e300);
    EXPECT_NE(a[4].ifReal(), nullptr) << "beyond int64 becomes a real";
    // Equality after a second trip requires the writer to give reals enough digits to read back as
    // the same double.
    EXPECT_EQ(readJson(writeJson(v)), v);
}

TEST(JsonCoding, RepeatedKeyKeepsTheLastValue) {
    EXPECT_EQ(*readJson(R"({"a":1,"a":2})").find("a")->ifInteger(), 2);
}

TEST(JsonCoding, NestingIsRefusedOnlyPast512Containers) {
    // 513 containers may open (512 around the innermost), but nothing may sit inside the 513th.
    auto nested = [](int depth, const std::string &inside) {
        return std::string(static_cast<std::size_t>(depth), '[') + inside +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_NO_THROW((void)readJson(nested(512, "1")));
    EXPECT_NO_THROW((void)readJson(nested(513, "")));
    EXPECT_THROW((void)readJson(nested(513, "1")), DecodingError);
    EXPECT_THROW((void)readJson(nested(514, "")), DecodingError);
    // Arrays and objects share one count: the object is the 513th container, so it may open, but
    // its member 1 is already too deep.
    EXPECT_THROW((void)readJson(std::string(512, '[') + R"({"a":1})" + std::string(512, ']')), DecodingError);
}

TEST(JsonCoding, ADocumentReadsIntoTheValueOfItsOwnShape) {
    // Every kind, in every container, in document order; a repeated key stays where it first came.
    const Value v = readJson(R"({"b":[null,true,false,-3,2.5,"t\u00e9",{},[]],"a":{"x":{"y":[1]}},"b2":"z","a":7})");
    Value::Array items{
        Value(),
        Value(true),
        Value(false),
        Value(-3),
        Value(2.5),
        Value("t\xc3\xa9"),
        Value::emptyObject(),
        Value::emptyArray()};
    Value expected = Value::emptyObject();
    expected.set("b", Value(items));
    // The second "a" replaces the whole nested object; nothing of the earlier value is merged in.
    expected.set("a", Value(7));
    expected.set("b2", Value("z"));
    ASSERT_NE(v.ifObject(), nullptr);
    EXPECT_EQ(v, expected);
    EXPECT_EQ(decodeJson<Value>(writeJson(v)), v);
}

} // namespace
