/*
 * Pins the text a form-encoding Writer gives, key by key and byte by byte. Each check addresses
 * members by subscript, writes values through the nodes it gets back, and then compares the text
 * of data(), where the pairs stand joined by "&". A table covers lists, maps, scalars and
 * escaping, and a second test covers how keys are built along the path of names. The last test
 * hands one body to Python's urllib.parse and compares the hex of what it reads with what was
 * written.
 */
#include "FormatsTestSupport.h"

#include "clientruntime/StringDocument.h"
#include "clientruntime/WriterError.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/formurl/Writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace clientruntime::formurl {

namespace {

using testsupport::Colour;
using testsupport::Priority;
using testsupport::textOf;
using testsupport::toHex;

// Makes a new writer for each call, so no case sees the members of another. With the default
// NodeInfo the root adds nothing to the keys.
std::string body(const std::function<void(Writer &)> &write, NodeInfo root = NodeInfo()) {
    const auto writer = std::make_shared<Writer>(std::move(root));
    write(*writer);
    return textOf(writer->data());
}

TEST(FormURLWriter, PairsByTheRulesOfTheForm) {
    struct Case {
        const char *name;
        std::function<void(Writer &)> write;
        const char *want;
    };
    const auto strings = WritingClosures::writeString<Writer>;
    // The closures in the table capture these values by reference, so they have to outlive the
    // loop that runs the cases.
    const std::vector<std::string> two{"x", "y"};
    const std::map<std::string, std::string> map{{"b", "2"}, {"a", "1"}};
    const Case cases[] = {
        {"nothing", [](Writer &) {}, ""},
        {"an empty text and a member never written",
         [](Writer &w) {
             // Writing an empty text still makes the pair "a=", while a node that was only
             // addressed gives no pair at all.
             w["a"]->writeString("");
             (void)w["b"];
         },
         "a="},
        {"a member written twice keeps its first place",
         [](Writer &w) {
             w["a"]->writeInt(1);
             w["b"]->writeInt(2);
             // The second subscript reaches the node made by the first, so 3 replaces 1 and "a"
             // stays ahead of "b".
             w["a"]->writeInt(3);
         },
         "a=3&b=2"},
        {"an empty list, wrapped and flattened",
         [&](Writer &w) {
             // An empty list leaves its key with an empty value in both forms. An empty map, in
             // the next case, leaves nothing.
             w["l"]->writeList(std::vector<std::string>{}, strings, "member", false);
             w["f"]->writeList(std::vector<std::string>{}, strings, "member", true);
         },
         "l=&f="},
        {"an empty map, wrapped and flattened",
         [&](Writer &w) {
             w["m"]->writeMap(std::map<std::string, std::string>{}, strings, "key", "value", false);
             w["f"]->writeMap(std::map<std::string, std::string>{}, strings, "key", "value", true);
         },
         ""},
        {"list members from 1",
         [&](Writer &w) {
             // The wrapped form puts the member name before the index, as in "Attr.member.1". The
             // flattened form puts the index straight after the list's own name, as in "Flat.1".
             w["Attr"]->writeList(two, strings, "member", false);
             w["Flat"]->writeList(two, strings, "member", true);
         },
         "Attr.member.1=x&Attr.member.2=y&Flat.1=x&Flat.2=y"},
        {"map entries from 1",
         [&](Writer &w) {
             // Wrapping adds an "entry" level, and flattening drops it. Each entry gives a key
             // pair and then a value pair under the same index.
             w["Attr"]->writeMap(map, strings, "key", "value", false);
             w["Flat"]->writeMap(map, strings, "key", "value", true);
         },
         "Attr.entry.1.key=a&Attr.entry.1.value=1&Attr.entry.2.key=b&Attr.entry.2.value=2"
         "&Flat.1.key=a&Flat.1.value=1&Flat.2.key=b&Flat.2.value=2"},
        // In byte order "e" with a combining accent comes before "f"; composed it is "\u00e9", which follows.
        {"map keys in canonically composed order",
         [&](Writer &w) {
             // Both spellings of the accented letter are kept as entries of their own, each
             // written in its own bytes. They compare as equal once composed and stay in the order
             // the std::map gives them.
             w["M"]->writeMap(
                 std::map<std::string, std::string>{{"e\u0301", "1"}, {"f", "2"}, {"\u00e9", "3"}},
                 strings,
                 "k",
                 "v",
                 true);
         },
         "M.1.k=f&M.1.v=2&M.2.k=e\u0301&M.2.v=1&M.3.k=\u00e9&M.3.v=3"},
        {"a structure with an empty text contributes only its members",
         [](Writer &w) {
             // The text gives way once the node has a member, so no "s=" stands before "s.x=1".
             w["s"]->writeString("");
             (*w["s"])["x"]->writeInt(1);
         },
         "s.x=1"},
        {"percent-encoding",
         [](Writer &w) { w["k y/"]->writeString("a b/c_d-e.f~g\u00e4\u0663+=&"); },
         "k%20y%2F=a%20b%2Fc_d-e.f~g\u00e4\u0663%2B%3D%26"},
        // Bytes that are not UTF-8 are escaped one by one: none of them passes as "&", "=" or a space.
        {"text that is not UTF-8",
         [](Writer &w) { w["k\xff"]->writeString("a\xff&b=c d\xc3"); },
         "k%FF=a%FF%26b%3Dc%20d%C3"},
        {"scalars",
         [](Writer &w) {
             w["t"]->writeBool(true);
             w["f"]->writeBool(false);
             w["i"]->writeDouble(std::numeric_limits<double>::infinity());
             w["m"]->writeFloat(-std::numeric_limits<float>::infinity());
             w["n"]->writeDouble(std::nan(""));
             w["d"]->writeDouble(0.1);
             // The float is written by its own shortest text, 0.1, and not by the longer digits it
             // has when widened to double.
             w["s"]->writeFloat(0.1f);
             // The two bytes are "+/8=" in base64, and then the plus, the slash and the equals
             // sign are percent-encoded.
             w["b"]->writeData(Data{0xFB, 0xFF});
             w["8"]->writeInt8(-8);
             w["16"]->writeInt16(-16);
             w["u"]->writeUInt8(200);
             w["c"]->writeEnum(std::optional(Colour(Colour::green)));
             w["p"]->writeEnum(std::optional(Priority(2)));
             w["e"]->writeTimestamp(
                 Instant(std::chrono::duration<double>(1515531081.5)), TimestampFormat::epochSeconds);
             w["h"]->writeTimestamp(Instant(std::chrono::duration<double>(1515531081)), TimestampFormat::httpDate);
             // Neither the document nor the null leaves a pair, so the expected text ends with the
             // date under "h".
             w["doc"]->writeDocument(StringDocument("x"));
             w["null"]->writeNull();
         },
         "t=true&f=false&i=Infinity&m=-Infinity&n=NaN&d=0.1&s=0.1&b=%2B%2F8%3D&8=-8&16=-16&u=200&c=green&p=2"
         "&e=1515531081.5&h=Tue%2C%2009%20Jan%202018%2020%3A51%3A21%20GMT"},
        {"the operation's own members take their place in order",
         [](Writer &w) {
             w["Action"]->writeString("Send");
             w["Version"]->writeString("2012-11-05");
         },
         "Action=Send&Version=2012-11-05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body(c.write), c.want);
    }
}

TEST(FormURLWriter, KeysFollowThePathFromTheRoot) {
    EXPECT_EQ(body([](Writer &w) { (*w["a"])["b"]->writeInt(1); }, NodeInfo("Root")), "Root.a.b=1");
    // A value written on the root itself takes the root's name as its whole key.
    EXPECT_EQ(body([](Writer &w) { w.writeInt(1); }, NodeInfo("Root")), "Root=1");
    EXPECT_EQ(body([](Writer &w) { (*w[""])["b"]->writeInt(1); }), "b=1"); // empty names put no "." in
    const auto root = std::make_shared<Writer>(NodeInfo("Root"));
    const auto inner = (*(*root)["a"])["b"];
    (*inner)["c"]->writeString("x");
    // Asked of an inner node, data() still spells the key from the root and not from that node.
    EXPECT_EQ(textOf(inner->data()), "Root.a.b.c=x");
    EXPECT_EQ(inner->nodeInfoPath(), (std::vector<NodeInfo>{"Root", "a", "b"}));
    // An error thrown by the closure for one element has to pass through writeList to the caller.
    auto refuse = [](const std::string &, Writer &) { throw WriterError::invalidType("no"); };
    EXPECT_THROW((*root)["l"]->writeList(std::vector<std::string>{"a"}, refuse, "member", false), WriterError);
}

// Python's own reading of the bodies: every key and value written comes back, byte for byte.
TEST(FormURLOracle, ParseQslGivesBackEveryKeyAndValue) {
    // Gathers the 33 printable ASCII characters that are neither letters nor digits, the space
    // among them.
    std::string punctuation;
    for (char c = 0x20; c < 0x7F; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            punctuation += c;
        }
    }
    // The keys must differ from one another, since a second write to a name replaces the first and
    // would leave fewer lines than pairs.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"plain", "value"},
        {"punctuation", punctuation},
        {punctuation, "as a key"},
        {"letters", "\u00e4\u00f6\u00fc \u00df \u0444 \u4e2d\u6587 \u0663 e\u0301 \U0001F600"},
        {"invalid", "a\xff&b=c d\xc3\x28 \xed\xa0\x80"},
        {"k\xfe", "control \x01\x7f\t\n"},
        {"empty", ""},
    };
    const auto writer = std::make_shared<Writer>(NodeInfo());
    for (const auto &[key, value] : pairs) {
        (*writer)[NodeInfo(key)]->writeString(value);
    }
    // The body must decode as strict UTF-8, which holds because stray bytes are percent-encoded.
    // Blank values are kept, a malformed pair raises an error, and surrogateescape carries bytes
    // that are not UTF-8 through to the hex.
    const auto python = ::testsupport::runPython(
        R"(
import sys, urllib.parse
body = open(sys.argv[1], 'rb').read().decode('utf-8')
for k, v in urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=True, errors='surrogateescape'):
    print(k.encode('utf-8', 'surrogateescape').hex(), v.encode('utf-8', 'surrogateescape').hex() or '-')
)",
        textOf(writer->data()));
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream lines(python.out);
    for (const auto &[key, value] : pairs) {
        std::string k, v;
        // Extraction splits on white space, so the script prints "-" for an empty value to keep
        // two words on each line.
        ASSERT_TRUE(static_cast<bool>(lines >> k >> v));
        EXPECT_EQ(k, toHex(key));
        EXPECT_EQ(v, value.empty() ? "-" : toHex(value));
    }
}

} // namespace

} // namespace clientruntime::formurl
