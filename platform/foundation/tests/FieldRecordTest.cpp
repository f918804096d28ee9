// Records that list their keys once in fields(): the options a field can carry, through every format.

#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/XmlCoding.h"

#include "support/Records.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <functional>

namespace {

using namespace platform::foundation;
using testsupport::Location;

// A duration written as the text "<seconds>s".
struct SecondsText {
    // The sign is kept, so -5 seconds becomes "-5s".
    [[nodiscard]] Value encode(std::chrono::seconds s) const { return Value(std::to_string(s.count()) + "s"); }
    [[nodiscard]] std::chrono::seconds decode(const Value &v, const DecodingContext &c) const {
        const std::string text = detail::decodeString(v, c);
        long long n = 0;
        // Parsing stops at the first character that is no digit and leaves end there. A leading
        // minus is accepted, but a plus sign or a space is not.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // What follows the number must be exactly "s": "30s" leaves "s" and passes, while "5"
        // leaves nothing and is refused, as "5sec" would be.
        if (ec != std::errc() || std::string_view(end, text.data() + text.size() - end) != "s") {
            c.dataCorrupted("Text \"" + text + "\" is not a number of seconds");
        }
        return std::chrono::seconds(n);
    }
};

using AttributeMap = std::map<std::string, std::optional<std::string>>;

// Each key is listed once, in fields(), which serves both writing and reading. A third argument
// changes how one field is handled: anyCaseKey loosens the match of the key, and SecondsText
// replaces the coding of the value.
struct Endpoint {
    std::string Host;
    std::optional<std::string> Port;
    // Not optional, so it is written even at zero, as "0s", and reading fails when the key is
    // missing or null.
    std::chrono::seconds timeout{0};
    std::optional<std::chrono::seconds> idle;
    std::optional<Location> origin;
    std::optional<std::vector<Location>> mirrors;
    // The map's values are optional too, so a null entry is read as an empty value under its key
    // instead of failing.
    std::optional<AttributeMap> Attributes;

    // The order of these calls is the order of the keys in the encoded JSON, which the round-trip
    // test compares as exact text.
    template <class Fields> void fields(Fields &f) {
        f("Host", Host, anyCaseKey);
        f("Port", Port, anyCaseKey);
        f("timeout", timeout, SecondsText{});
        f("idle", idle, SecondsText{});
        f("origin", origin);
        f("mirrors", mirrors);
        f("Attributes", Attributes, anyCaseKey);
    }
    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// Includes a negative duration, an empty map value, and mirrors that each lack one half, so blank
// and absent have to stay apart.
Endpoint fullEndpoint() {
    Endpoint e;
    e.Host = "h.example";
    e.Port = "443";
    e.timeout = std::chrono::seconds(30);
    e.idle = std::chrono::seconds(-5);
    e.origin = Location{"b", "k"};
    e.mirrors = std::vector<Location>{Location{"m", std::nullopt}, Location{std::nullopt, "n"}};
    e.Attributes = AttributeMap{{"region", "eu-1"}, {"tier", ""}};
    return e;
}

TEST(FieldRecords, RoundTripThroughEveryFormatWithEveryOption) {
    const Endpoint full = fullEndpoint();
    // Comparing the exact text catches a changed key or order, which a round trip alone would miss
    // because both directions would change together.
    EXPECT_EQ(
        encodeJson(full),
        R"({"Host":"h.example","Port":"443","timeout":"30s","idle":"-5s","origin":{"bucket":"b","key":"k"},)"
        R"("mirrors":[{"bucket":"m"},{"key":"n"}],"Attributes":{"region":"eu-1","tier":""}})");
    EXPECT_EQ(decodeJson<Endpoint>(encodeJson(full)), full);
    EXPECT_EQ(decodeXml<Endpoint>(encodeXml(full)), full);
    EXPECT_EQ(decodePropertyList<Endpoint>(encodePropertyList(full)), full);

    Endpoint bare;
    bare.Host = "h";
    // Only the two required fields appear; the empty optionals write no key.
    EXPECT_EQ(encodeJson(bare), R"({"Host":"h","timeout":"0s"})");
    EXPECT_EQ(decodeJson<Endpoint>(encodeJson(bare)), bare);
    EXPECT_EQ(decodeXml<Endpoint>(encodeXml(bare)), bare);
}

TEST(FieldRecords, ReadKeysAsTheFieldsOptionsSay) {
    struct Case {
        const char *name;
        const char *json;
        // Null in rows that expect a failure, where it is not called.
        std::function<void(const Endpoint &)> check;
        std::optional<DecodingError::Kind> fails = std::nullopt;
        // Left empty where the row does not check the path.
        std::string path = {};
    };
    // When several keys match regardless of case, the first in the text wins, even over a later
    // exact match. Errors name the key as it was spelled in the input, and list positions are part
    // of the path, so "mirrors.0.bucket" is the bucket of the first mirror.
    const Case cases[] = {
        {"any-case keys in other cases",
         R"({"HOST":"h","pOrT":"1","timeout":"5s","attributes":{"a":"x"}})",
         [](const Endpoint &e) {
             EXPECT_EQ(e.Host, "h");
             EXPECT_EQ(e.Port, "1");
             EXPECT_EQ(e.Attributes, (AttributeMap{{"a", "x"}}));
         }},
        {"the first key that matches wins",
         R"({"host":"first","HOST":"second","Host":"third","timeout":"5s"})",
         [](const Endpoint &e) { EXPECT_EQ(e.Host, "first"); }},
        {"absent and null optionals are empty, null map values too",
         R"({"Host":"h","Port":null,"timeout":"5s","idle":null,"Attributes":{"a":null,"b":"x"}})",
         [](const Endpoint &e) {
             EXPECT_EQ(e.Port, std::nullopt);
             EXPECT_EQ(e.idle, std::nullopt);
             EXPECT_EQ(e.origin, std::nullopt);
             EXPECT_EQ(e.Attributes, (AttributeMap{{"a", std::nullopt}, {"b", "x"}}));
         }},
        {"an exact key in another case is absent",
         R"({"Host":"h","TIMEOUT":"5s"})",
         nullptr,
         DecodingError::Kind::keyNotFound},
        {"a required coded field that is null",
         R"({"Host":"h","timeout":null})",
         nullptr,
         DecodingError::Kind::valueNotFound},
        {"the coder's own failure names the key",
         R"({"Host":"h","timeout":"5"})",
         nullptr,
         DecodingError::Kind::dataCorrupted,
         "timeout"},
        {"a wrong type under an any-case key names the key as it came",
         R"({"HOST":7,"timeout":"5s"})",
         nullptr,
         DecodingError::Kind::typeMismatch,
         "HOST"},
        {"a wrong type inside a nested record",
         R"({"Host":"h","timeout":"5s","mirrors":[{"bucket":1}]})",
         nullptr,
         DecodingError::Kind::typeMismatch,
         "mirrors.0.bucket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Endpoint e = decodeJson<Endpoint>(c.json);
            // Has to come before check is called: a row that should fail has an empty function,
            // and calling that would throw an unrelated exception.
            ASSERT_FALSE(c.fails.has_value()) << "decoded";
            c.check(e);
        } catch (const DecodingError &e) {
            // A row that should have decoded ends here with the decoder's own text as the message.
            ASSERT_TRUE(c.fails.has_value()) << e.description();
            EXPECT_EQ(e.kind(), *c.fails) << e.description();
            if (!c.path.empty()) {
                EXPECT_EQ(e.codingPath(), c.path);
            }
        }
    }
}

// The key is required, so a spelling that does not match shows up as a DecodingError.
struct KeyRecord {
    std::string key;
    template <class Fields> void fields(Fields &f) { f("key", key, anyCaseKey); }
};

TEST(FieldRecords, AnyCaseKeysFoldAsciiAndUnicodeAlike) {
    // ASCII keys fold A to Z only; a key with other characters folds by Unicode, whose lower case of the Kelvin sign
    // (U+212A) is the ASCII "k", and of U+0130 is not "i".
    struct Case {
        const char *name;
        std::string json;
        std::optional<std::string> key;
    };
    // The Kelvin sign row reads as "key" once folded. Its literal is split after the escape
    // because the following "E" would otherwise count as another hex digit.
    const Case cases[] = {
        {"ASCII, any case", R"({"kEY":"v"})", "v"},
        {"not only A to Z", R"({"k_ey":"v","KE":"w"})", std::nullopt},
        {"a Kelvin sign",
         "{\"\xe2\x84\xaa"
         "EY\":\"v\"}",
         "v"},
        {"a dotted capital I", "{\"\xc4\xb0\":\"v\",\"kex\":1}", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key) {
            EXPECT_EQ(decodeJson<KeyRecord>(c.json).key, *c.key);
        } else {
            EXPECT_THROW((void)decodeJson<KeyRecord>(c.json), DecodingError);
        }
    }
}

// The counterpart to Endpoint's Attributes: where the map's values are not optional, a null has
// nowhere to go and fails, with the map key at the end of the path.
TEST(FieldRecords, NullValuesInAMapOfPlainValuesStillFail) {
    try {
        (void)decodeJson<testsupport::Application>(R"({"metadata":{"owner":null}})");
        FAIL() << "decoded";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::valueNotFound);
        EXPECT_EQ(e.codingPath(), "metadata.owner");
    }
}

} // namespace
