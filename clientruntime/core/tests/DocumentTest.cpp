#include "clientruntime/Document.h"
#include "clientruntime/BigDecimalDocument.h"
#include "clientruntime/BigIntegerDocument.h"
#include "clientruntime/BlobDocument.h"
#include "clientruntime/BooleanDocument.h"
#include "clientruntime/ByteDocument.h"
#include "clientruntime/DocumentError.h"
#include "clientruntime/DoubleDocument.h"
#include "clientruntime/FloatDocument.h"
#include "clientruntime/IntegerDocument.h"
#include "clientruntime/ListDocument.h"
#include "clientruntime/LongDocument.h"
#include "clientruntime/NullDocument.h"
#include "clientruntime/ShortDocument.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/StringMapDocument.h"
#include "clientruntime/TimestampDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>

namespace {

using namespace clientruntime;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result of one conversion: its value as a double, or the numberOverflow text.
using Outcome = std::variant<double, std::string>;

enum class To { byte, short_, integer, long_, float_, double_, bigInteger, bigDecimal };

Outcome convert(const WrenfoldDocument &document, To to) {
    try {
        switch (to) {
            case To::byte:
                return static_cast<double>(document.asByte());
            case To::short_:
                return static_cast<double>(document.asShort());
            case To::integer:
                return static_cast<double>(document.asInteger());
            case To::long_:
                return static_cast<double>(document.asLong());
            case To::float_:
                return static_cast<double>(document.asFloat());
            case To::double_:
                return document.asDouble();
            case To::bigInteger:
                return static_cast<double>(document.asBigInteger());
            case To::bigDecimal:
                return document.asBigDecimal();
        }
    } catch (const DocumentError &error) {
        EXPECT_EQ(error.errorCase(), DocumentError::Case::numberOverflow);
        return error.message();
    }
    return std::string("unreached");
}

TEST(NumberDocuments, ConvertOrOverflowByTheirRules) {
    struct Case {
        const char *name;
        Document document;
        To to;
        Outcome want;
    };
    const Case cases[] = {
        // From a floating source.
        {"127.0 to byte", DoubleDocument(127.0), To::byte, 127.0},
        {"128.0 to byte", DoubleDocument(128.0), To::byte, "Double 128.0 overflows byte"},
        {"-128.0 to byte", DoubleDocument(-128.0), To::byte, -128.0},
        {"-129.0 to byte", DoubleDocument(-129.0), To::byte, "Double -129.0 overflows byte"},
        {"127.5 to byte", DoubleDocument(127.5), To::byte, "Double 127.5 overflows byte"},
        {"-32768.0 to short", DoubleDocument(-32768.0), To::short_, -32768.0},
        {"32768.0 to short", BigDecimalDocument(32768.0), To::short_, "BigDecimal 32768.0 overflows short"},
        {"40000 float to short", FloatDocument(40000.0f), To::short_, "Float 40000.0 overflows short"},
        {"40000 float to int", FloatDocument(40000.0f), To::integer, 40000.0},
        {"0.1 float in a message", FloatDocument(0.1f), To::long_, "Float 0.1 overflows long"},
        {"-2^63 to int", DoubleDocument(-9223372036854775808.0), To::integer, -9223372036854775808.0},
        {"2^63 to int",
         DoubleDocument(9223372036854775808.0),
         To::integer,
         "Double 9.223372036854776e+18 overflows int"},
        {"2^63 to long",
         DoubleDocument(9223372036854775808.0),
         To::long_,
         "Double 9.223372036854776e+18 overflows long"},
        {"1.9 to long", DoubleDocument(1.9), To::long_, "Double 1.9 overflows long"},
        {"1.9 to BigInteger", DoubleDocument(1.9), To::bigInteger, 1.0},
        {"-1.9 to BigInteger", DoubleDocument(-1.9), To::bigInteger, -1.0},
        {"inf to BigInteger", DoubleDocument(kInf), To::bigInteger, "Double inf overflows BigInteger"},
        {"2^63 to BigInteger", BigDecimalDocument(9.3e18), To::bigInteger, "BigDecimal 9.3e+18 overflows BigInteger"},
        {"0.5 to float", DoubleDocument(0.5), To::float_, 0.5},
        {"3.0 to float", DoubleDocument(3.0), To::float_, 3.0},
        {"inf to float", DoubleDocument(kInf), To::float_, kInf},
        {"0.1 to float", DoubleDocument(0.1), To::float_, "Double 0.1 overflows float"},
        {"2^24+1 to float", DoubleDocument(16777217.0), To::float_, "Double 16777217.0 overflows float"},
        {"1e300 to float", DoubleDocument(1e300), To::float_, "Double 1e+300 overflows float"},
        {"NaN to byte", DoubleDocument(kNaN), To::byte, "Double nan overflows byte"},
        {"NaN to short", DoubleDocument(kNaN), To::short_, "Double nan overflows short"},
        {"NaN to int", DoubleDocument(kNaN), To::integer, "Double nan overflows int"},
        {"NaN to long", DoubleDocument(kNaN), To::long_, "Double nan overflows long"},
        {"NaN to float", BigDecimalDocument(kNaN), To::float_, "BigDecimal nan overflows float"},
        {"0.1 to double", FloatDocument(0.1f), To::double_, static_cast<double>(0.1f)},
        // From an integer source.
        {"Int 300 to byte", IntegerDocument(300), To::byte, "Int 300 overflows byte"},
        {"Int 300 to short", IntegerDocument(300), To::short_, 300.0},
        {"Int 300 to double", IntegerDocument(300), To::double_, 300.0},
        {"Long -129 to byte", LongDocument(-129), To::byte, "Long -129 overflows byte"},
        {"Short 200 to byte", ShortDocument(200), To::byte, "Short 200 overflows byte"},
        {"Byte -5 to long", ByteDocument(-5), To::long_, -5.0},
        {"Byte -5 to short", ByteDocument(-5), To::short_, -5.0},
        {"BigInteger 40000 to short", BigIntegerDocument(40000), To::short_, "BigInteger 40000 overflows short"},
        {"Int 2^53+1 to float", IntegerDocument(9007199254740993), To::float_, 9007199254740992.0},
        {"Long max to BigDecimal",
         LongDocument(std::numeric_limits<std::int64_t>::max()),
         To::bigDecimal,
         9.223372036854775807e18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.document, c.to), c.want);
    }
}

TEST(NumberDocuments, KeepTheirOwnValues) {
    EXPECT_EQ(ByteDocument(-128).asByte(), -128);
    EXPECT_EQ(ShortDocument(-32768).asShort(), -32768);
    EXPECT_EQ(
        IntegerDocument(std::numeric_limits<std::int64_t>::min()).asInteger(),
        std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(std::isnan(FloatDocument(std::numeric_limits<float>::quiet_NaN()).asFloat()));
    EXPECT_TRUE(std::isnan(DoubleDocument(kNaN).asDouble()));
    EXPECT_EQ(BigDecimalDocument(0.1).asBigDecimal(), 0.1);
}

std::string mismatchText(const std::function<void()> &call) {
    try {
        call();
    } catch (const DocumentError &error) {
        EXPECT_EQ(error.errorCase(), DocumentError::Case::typeMismatch);
        return error.message();
    }
    return "no failure";
}

TEST(Documents, AccessorsTheyLackFailWithTypeMismatch) {
    const StringDocument text("x");
    const NullDocument null;
    const BooleanDocument yes(true);
    struct Case {
        std::function<void()> call;
        const char *want;
    };
    const Case cases[] = {
        {[&] { (void)text.asBoolean(); }, "Expected boolean, got StringDocument(value: \"x\")"},
        {[&] { (void)null.asString(); }, "Expected string, got NullDocument()"},
        {[&] { (void)yes.asList(); }, "Expected list, got BooleanDocument(value: true)"},
        {[&] { (void)yes.asStringMap(); }, "Expected map, got BooleanDocument(value: true)"},
        {[&] { (void)text.asByte(); }, "Expected byte, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asShort(); }, "Expected short, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asInteger(); }, "Expected int, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asLong(); }, "Expected long, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asFloat(); }, "Expected float, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asDouble(); }, "Expected double, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asBigInteger(); }, "Expected BigInteger, got StringDocument(value: \"x\")"},
        {[&] { (void)text.asBigDecimal(); }, "Expected BigDecimal, got StringDocument(value: \"x\")"},
        {[&] { (void)IntegerDocument(3).asBlob(); }, "Expected blob, got IntegerDocument(value: 3)"},
        {[&] { (void)DoubleDocument(2.0).asTimestamp(); }, "Expected timestamp, got DoubleDocument(value: 2.0)"},
        {[&] { (void)null.getMember("a"); }, "Expected a map, structure, or union document, got NullDocument()"},
        {[&] { (void)ListDocument({}).getMember("a"); },
         "Expected a map, structure, or union document, got ListDocument(value: [])"},
        {[&] {
             (void)BlobDocument(Data{1, 2, 3}).asString();
         },
         "Expected string, got BlobDocument(value: 3 bytes)"},
        {[&] { (void)StringDocument("say \"hi\"").asLong(); },
         "Expected long, got StringDocument(value: \"say \\\"hi\\\"\")"},
        {[&] { (void)TimestampDocument(Instant(std::chrono::duration<double>(1515531081.5))).asBlob(); },
         "Expected blob, got TimestampDocument(value: 2018-01-09T20:51:21.500Z)"},
        {[&] {
             (void)ListDocument({IntegerDocument(1), NullDocument()}).asString();
         },
         "Expected string, got ListDocument(value: [IntegerDocument(value: 1), NullDocument()])"},
        {[&] {
             (void)StringMapDocument({{"b", BooleanDocument(false)}, {"a", FloatDocument(1.5f)}}).asList();
         },
         "Expected list, got StringMapDocument(value: [\"a\": FloatDocument(value: 1.5), \"b\": "
         "BooleanDocument(value: false)])"},
        {[&] { (void)StringMapDocument({}).asLong(); }, "Expected long, got StringMapDocument(value: [:])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(mismatchText(c.call), c.want);
    }
}

TEST(Documents, SizeAndMembers) {
    EXPECT_EQ(NullDocument().type(), ShapeType::structure);
    EXPECT_EQ(NullDocument().size(), -1);
    EXPECT_EQ(StringDocument("abc").size(), -1);
    EXPECT_EQ(ListDocument({NullDocument(), NullDocument()}).size(), 2);

    EXPECT_EQ(StringMapDocument({}).getMember("a"), std::nullopt);
    const StringMapDocument map({{"a", IntegerDocument(1)}});
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.getMember("b"), std::nullopt);
    ASSERT_TRUE(map.getMember("a").has_value());
    EXPECT_EQ(map.getMember("a")->asInteger(), 1);
    EXPECT_EQ(map.getMember("A"), std::nullopt); // exactly that name
}

TEST(Document, ForwardsEverythingToWhatItWraps) {
    const Document number(IntegerDocument(300));
    EXPECT_EQ(number.type(), ShapeType::integer);
    EXPECT_EQ(number.asShort(), 300);
    EXPECT_THROW((void)number.asByte(), DocumentError);
    EXPECT_EQ(mismatchText([&] { (void)number.asString(); }), "Expected string, got IntegerDocument(value: 300)");

    const Document list(ListDocument({StringDocument("a"), DoubleDocument(0.25)}));
    EXPECT_EQ(list.type(), ShapeType::list);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.asList().at(1).asDouble(), 0.25);

    const Document map(StringMapDocument({{"inner", Document(BooleanDocument(true))}}));
    EXPECT_EQ(map.getMember("inner")->asBoolean(), true);
    EXPECT_EQ(map.asStringMap().size(), 1u);

    EXPECT_EQ(Document().type(), ShapeType::structure);
    EXPECT_EQ(Document(std::shared_ptr<const WrenfoldDocument>()).type(), ShapeType::structure);
    EXPECT_EQ(Document(BlobDocument(Data{7})).asBlob(), Data{7});
    const Document copy = number;
    EXPECT_EQ(copy.asInteger(), 300);
    EXPECT_EQ(&copy.document(), &number.document()); // copies share what they wrap
}

TEST(Document, EqualityByTypeAndValue) {
    using Map = std::map<std::string, Document>;
    const Instant t(std::chrono::duration<double>(1515531081.5));
    struct Case {
        const char *name;
        Document left;
        Document right;
        bool equal;
    };
    const Case cases[] = {
        {"two nulls", NullDocument(), NullDocument(), true},
        {"int and long of one value", IntegerDocument(1), LongDocument(1), false},
        {"two ints", IntegerDocument(1), IntegerDocument(1), true},
        {"double and BigDecimal", DoubleDocument(1.0), BigDecimalDocument(1.0), false},
        {"NaN and itself", DoubleDocument(kNaN), DoubleDocument(kNaN), false},
        {"0.0 and -0.0", DoubleDocument(0.0), DoubleDocument(-0.0), true},
        {"floats", FloatDocument(0.1f), FloatDocument(0.1f), true},
        {"NFC-equal strings", StringDocument("caf\u00e9"), StringDocument("cafe\u0301"), true},
        {"different strings", StringDocument("a"), StringDocument("b"), false},
        {"string and blob of its bytes", StringDocument("a"), BlobDocument(Data{'a'}), false},
        {"blobs", BlobDocument(Data{1, 2}), BlobDocument(Data{1, 2}), true},
        {"booleans", BooleanDocument(true), BooleanDocument(false), false},
        {"timestamps", TimestampDocument(t), TimestampDocument(t), true},
        {"lists in order",
         ListDocument({IntegerDocument(1), IntegerDocument(2)}),
         ListDocument({IntegerDocument(1), IntegerDocument(2)}),
         true},
        {"lists out of order",
         ListDocument({IntegerDocument(1), IntegerDocument(2)}),
         ListDocument({IntegerDocument(2), IntegerDocument(1)}),
         false},
        {"a list and a longer one",
         ListDocument({IntegerDocument(1)}),
         ListDocument({IntegerDocument(1), IntegerDocument(1)}),
         false},
        {"maps by content",
         StringMapDocument(Map{{"a", IntegerDocument(1)}, {"b", StringDocument("x")}}),
         StringMapDocument(Map{{"b", StringDocument("x")}, {"a", IntegerDocument(1)}}),
         true},
        {"map a and map a, b",
         StringMapDocument(Map{{"a", IntegerDocument(1)}}),
         StringMapDocument(Map{{"a", IntegerDocument(1)}, {"b", IntegerDocument(2)}}),
         false},
        {"maps of unequal members",
         StringMapDocument(Map{{"a", DoubleDocument(kNaN)}}),
         StringMapDocument(Map{{"a", DoubleDocument(kNaN)}}),
         false},
        {"nested",
         ListDocument({StringMapDocument(Map{{"k", ListDocument({NullDocument()})}})}),
         ListDocument({StringMapDocument(Map{{"k", ListDocument({NullDocument()})}})}),
         true},
        {"a wrapped document and the bare one", Document(Document(IntegerDocument(5))), IntegerDocument(5), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(WrenfoldDocument::isEqual(c.right, c.left), c.equal);
    }
}

// A document of its own type whose accessor fails, and one of a type that never compares.
class FailingLong final : public WrenfoldDocument {
public:
    ShapeType type() const override { return ShapeType::long_; }
    std::string description() const override { return "FailingLong()"; }
};
class EnumDocument final : public WrenfoldDocument {
public:
    ShapeType type() const override { return ShapeType::enum_; }
    std::string description() const override { return "EnumDocument()"; }
};
class UnionDocument final : public WrenfoldDocument {
public:
    ShapeType type() const override { return ShapeType::union_; }
    std::string description() const override { return "UnionDocument()"; }
};

TEST(Document, AFailingAccessorOrAnIncomparableTypeIsUnequal) {
    EXPECT_FALSE(WrenfoldDocument::isEqual(FailingLong(), FailingLong()));
    EXPECT_FALSE(WrenfoldDocument::isEqual(EnumDocument(), EnumDocument()));
    EXPECT_FALSE(WrenfoldDocument::isEqual(UnionDocument(), UnionDocument()));
    EXPECT_FALSE(WrenfoldDocument::isEqual(FailingLong(), LongDocument(1)));
}

} // namespace
