/*
 * Tests for text coding: records to and from JSON, XML and property lists, cloning, and helpers
 * for strings, Base64 and URLs. SessionRecord and its nested Endpoint carry the coding tests:
 * encode and decode use the same keys, sampleSession fills a record, and the hand-written equality
 * compares nested objects by content, so a round trip can be checked in one line. Setting score to
 * NaN or infinity is the common way to force an encoding failure. The property list tests run on a
 * fixture that installs a main bundle for the whole process and clears it again afterwards. The
 * string and URL tests are mostly tables of input and expected result, and Base64 is compared with
 * Python's output.
 */
#include "platform/foundation/Base64Error.h"
#include "platform/foundation/Clonable.h"
#include "platform/foundation/JsonUtility.h"
#include "platform/foundation/PropertyListUtility.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/UrlExtensions.h"
#include "platform/foundation/XmlUtility.h"

#include "platform/foundation/Bundle.h"

#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace codingandtextutilitiestest {

using platform::foundation::JsonSerializationError;
using platform::foundation::JsonUtility;
using platform::foundation::KeyedDecoder;
using platform::foundation::KeyedEncoder;
using platform::foundation::PropertyListUtility;
using platform::foundation::XmlSerializationError;
using platform::foundation::XmlUtility;

// Either member may be missing, and the defaulted equality counts two empty optionals as equal, so
// a half-filled endpoint can still be compared after a round trip.
struct Endpoint {
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    void encode(KeyedEncoder &out) const {
        // The keys here must stay the same as in decode. If one side changes alone, the member is
        // lost on the way back and the round-trip comparisons fail.
        out.encode("host", host);
        out.encode("port", port);
    }
    void decode(const KeyedDecoder &in) {
        in.decode("host", host);
        in.decode("port", port);
    }
    friend bool operator==(const Endpoint &, const Endpoint &) = default;
};

// A portal-shaped record: optional members, nested shared references, a list of them.
struct SessionRecord : platform::foundation::Clonable<SessionRecord> {
    std::optional<std::string> sessionId;
    // Three states matter here: absent, false and true. The sample uses false, so a coder that
    // dropped false values as if they were absent would fail the comparison.
    std::optional<bool> isOnDemand;
    // The one member that can hold a value with no JSON form, which is what the failure tests use
    // it for.
    std::optional<double> score;
    // A null pointer stands for an absent gateway.
    std::shared_ptr<Endpoint> gateway;
    // The outer optional keeps a missing list apart from an empty one. Elements are pointers too,
    // so equality has to allow for null entries.
    std::optional<std::vector<std::shared_ptr<Endpoint>>> extended;

    void encode(KeyedEncoder &out) const {
        out.encode("sessionId", sessionId);
        out.encode("isOnDemand", isOnDemand);
        out.encode("score", score);
        out.encode("gateway", gateway);
        out.encode("extended", extended);
    }
    void decode(const KeyedDecoder &in) {
        in.decode("sessionId", sessionId);
        in.decode("isOnDemand", isOnDemand);
        in.decode("score", score);
        in.decode("gateway", gateway);
        in.decode("extended", extended);
    }
    // The encoding error texts quote this: a record whose sessionId is "x" appears as
    // "SessionRecord(x)", and one without an id as "SessionRecord(nil)".
    [[nodiscard]] std::string description() const { return "SessionRecord(" + sessionId.value_or("nil") + ")"; }

    // Written by hand because a defaulted comparison would compare the shared pointers by address,
    // and a decoded or cloned record holds new Endpoint objects.
    friend bool operator==(const SessionRecord &a, const SessionRecord &b) {
        // Two null pointers are equal, one null against an object is not, and two objects are
        // compared by their members. The null checks come first so that nothing null is
        // dereferenced.
        auto same = [](const std::shared_ptr<Endpoint> &x, const std::shared_ptr<Endpoint> &y) {
            return (!x && !y) || (x && y && *x == *y);
        };
        // Comparing has_value here means the code below has to test only one side before it
        // dereferences both lists. A NaN score makes a record unequal even to itself, so records
        // used for round trips need an ordinary number.
        if (a.sessionId != b.sessionId || a.isOnDemand != b.isOnDemand || a.score != b.score ||
            !same(a.gateway, b.gateway) || a.extended.has_value() != b.extended.has_value()) {
            return false;
        }
        if (!a.extended) {
            return true;
        }
        // Sizes must agree before the loop, which indexes both lists with the bound of the first.
        if (a.extended->size() != b.extended->size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.extended->size(); ++i) {
            if (!same((*a.extended)[i], (*b.extended)[i])) {
                return false;
            }
        }
        return true;
    }
};

// Sets every member, so a coder that loses one of them breaks the round-trip comparison.
SessionRecord sampleSession() {
    SessionRecord r;
    // Contains the characters that XML has to escape; the XML test expects them as
    // "&lt;&amp;&gt;".
    r.sessionId = "s-1 <&>";
    r.isOnDemand = false;
    r.score = 0.5;
    r.gateway = std::make_shared<Endpoint>(Endpoint{"gw.example", 443});
    // The second entry has no host, so the list also covers a nested record with an absent member.
    r.extended = std::vector<std::shared_ptr<Endpoint>>{
        std::make_shared<Endpoint>(Endpoint{"a", 1}), std::make_shared<Endpoint>(Endpoint{std::nullopt, 2})};
    return r;
}

TEST(JsonUtility, RoundTripsARecordAsTextAndAsBytes) {
    SessionRecord r = sampleSession();
    auto json = JsonUtility::shared();
    // Both records are compared by content, first through text and then through bytes.
    EXPECT_EQ(json->deserialize<SessionRecord>(json->serialize(r)), r);
    EXPECT_EQ(json->deserializeData<SessionRecord>(json->serializeData(r)), r);
    // Absent members write no key at all, not a null, so a record with nothing set is an empty
    // object.
    EXPECT_EQ(json->serialize(SessionRecord{}), "{}");
    // Repeated calls must hand out the same instance; this compares the handles, not what they can
    // do.
    EXPECT_EQ(JsonUtility::shared(), json);
}

TEST(JsonUtility, EncodingFailureNamesTheValue) {
    SessionRecord r;
    // Set only so that the error text below has an id to show.
    r.sessionId = "x";
    r.score = std::numeric_limits<double>::quiet_NaN();
    try {
        (void)JsonUtility::shared()->serialize(r);
        FAIL() << "NaN has no JSON form";
    } catch (const JsonSerializationError &e) {
        EXPECT_EQ(e.errorCase(), JsonSerializationError::Case::encodeFailed);
        EXPECT_EQ(e.description(), "Encoding SessionRecord(x) as JSON data failed");
    }
    // A value without a description of its own is named by its type.
    try {
        (void)JsonUtility::shared()->serialize(std::nan(""));
        FAIL();
    } catch (const JsonSerializationError &e) {
        EXPECT_EQ(e.description(), "Encoding double as JSON data failed");
    }
}

TEST(JsonUtility, DecodingFailureCarriesTheDecodersReason) {
    // The first two inputs are not JSON at all. The third is well-formed but has a number where
    // sessionId needs a string, so errors of syntax and of type must arrive as the same
    // decodeFailed case.
    for (const char *text : {"not json", "", R"({"sessionId":1})"}) {
        SCOPED_TRACE(text);
        try {
            (void)JsonUtility::shared()->deserialize<SessionRecord>(text);
            // ADD_FAILURE does not leave the function, so the remaining inputs are still tried.
            ADD_FAILURE();
        } catch (const JsonSerializationError &e) {
            EXPECT_EQ(e.errorCase(), JsonSerializationError::Case::decodeFailed);
            EXPECT_TRUE(e.description().starts_with("Decoding from JSON data failed: ")) << e.description();
            // The prefix check would pass on the prefix alone; being longer shows that a reason
            // follows it.
            EXPECT_GT(e.description().size(), std::string("Decoding from JSON data failed: ").size());
        }
    }
}

TEST(JsonUtility, ReadsFilesAndPassesReadErrorsOn) {
    testsupport::TempFolder folder;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder.path() / "null.json") << "null";
    std::ofstream(folder.path() / "one.json") << R"({"sessionId":"f"})";
    // A file holding JSON null gives an empty result and is no error.
    EXPECT_EQ(JsonUtility::shared()->readJSONFile<SessionRecord>(folder.path() / "null.json"), std::nullopt);
    EXPECT_EQ(JsonUtility::shared()->readJSONFile<SessionRecord>(folder.path() / "one.json")->sessionId, "f");
    // A missing file surfaces as the filesystem's own exception, not wrapped in a
    // JsonSerializationError, so callers can tell an unreadable file from bad content.
    EXPECT_THROW(
        (void)JsonUtility::shared()->readJSONFile<SessionRecord>(folder.path() / "missing.json"),
        std::filesystem::filesystem_error);
}

TEST(XmlUtility, RoundTripsARecordUnderContainer) {
    SessionRecord r = sampleSession();
    auto xml = XmlUtility::shared();
    std::string text = xml->serialize(r);
    // The root element is Container rather than the type's name, and sessionId comes first because
    // encode writes it first. Reordering encode would break this check.
    EXPECT_TRUE(text.starts_with("<Container><sessionId>s-1 &lt;&amp;&gt;</sessionId>")) << text;
    EXPECT_EQ(xml->deserialize<SessionRecord>(text), r);
    EXPECT_EQ(xml->deserializeData<SessionRecord>(xml->serializeData(r)), r);
    // Whitespace between elements is ignored and whitespace around an element's text is trimmed,
    // so an indented document still gives "padded".
    EXPECT_EQ(
        xml->deserialize<SessionRecord>("<Container>\n  <sessionId>\n  padded\n  </sessionId>\n</Container>").sessionId,
        "padded");
}

TEST(XmlUtility, FailuresUseTheXmlTexts) {
    SessionRecord r;
    // XML 1.0 has no way to hold the control character 7, not even as a character reference, so
    // encoding has to fail.
    r.sessionId = std::string("bell\x07");
    try {
        (void)XmlUtility::shared()->serialize(r);
        FAIL();
    } catch (const XmlSerializationError &e) {
        EXPECT_EQ(e.description(), "Encoding SessionRecord(bell\x07) as XML data failed");
    }
    // Well-formed XML whose text is no boolean: the failure comes from reading the value, not from
    // parsing the markup.
    try {
        (void)XmlUtility::shared()->deserialize<SessionRecord>("<Container><isOnDemand>maybe</isOnDemand></Container>");
        FAIL();
    } catch (const XmlSerializationError &e) {
        EXPECT_TRUE(e.description().starts_with("Decoding from XML data failed: ")) << e.description();
    }
    testsupport::TempFolder folder;
    // As with JSON files, a read error is passed on as the filesystem exception.
    EXPECT_THROW(
        (void)XmlUtility::shared()->readXmlFile<SessionRecord>(folder.path() / "none.xml"),
        std::filesystem::filesystem_error);
}

// The copy has to equal the original and yet share no Endpoint with it. Equality alone would also
// hold for a shallow copy, so the test then compares addresses and changes the copy.
TEST(Clonable, CloneIsADeepCopy) {
    SessionRecord original = sampleSession();
    SessionRecord copy = original.clone();
    EXPECT_EQ(copy, original);
    // Stops the test if either is missing, since the lines below dereference both.
    ASSERT_TRUE(copy.gateway && copy.extended);
    // Compares the two shared pointers, that is the addresses, not the endpoints behind them.
    EXPECT_NE(copy.gateway, original.gateway) << "a nested reference must be a new object";
    EXPECT_NE((*copy.extended)[0], (*original.extended)[0]);
    // Written through the copy's pointers; with shared endpoints the original would change too and
    // the last two checks would fail.
    copy.gateway->host = "changed";
    (*copy.extended)[1]->port = 99;
    EXPECT_EQ(original.gateway->host, "gw.example");
    EXPECT_EQ((*original.extended)[1]->port, 2);
}

// Clone reports JSON's own error type, so a record can be cloned only while its values have a JSON
// form. Infinity has none, although a plain member-wise copy would have handled it.
TEST(Clonable, CloneOfAValueWithoutJsonFormFailsWithEncodeFailed) {
    SessionRecord r;
    r.sessionId = "n";
    r.score = std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)r.clone(), JsonSerializationError);
}

// Gives each test its own home and a main bundle inside it, so files in Documents and resources in
// the bundle are under the test's control.
class PropertyListUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is created here because one test writes a resource into it, and opening an
        // output stream does not create folders.
        std::filesystem::create_directories(home.root() / "bundle");
        platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
            platform::foundation::Bundle::Info{}, home.root() / "bundle"));
    }
    // The main bundle is process-wide, so it is cleared to keep later tests from inheriting this
    // one's.
    void TearDown() override { platform::foundation::Bundle::setMain(nullptr); }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so the bundle is
    // reset while its home object still exists.
    testsupport::TempHome home;
};

TEST_F(PropertyListUtilityTest, FirstWriteCreatesTheFileAndReportsSuccess) {
    SessionRecord r = sampleSession();
    EXPECT_TRUE(PropertyListUtility::writePList("Session", r)) << "creating the file is a success";
    auto file = PropertyListUtility::fileFor("Session");
    ASSERT_TRUE(file);
    // Callers pass a bare name; the Documents folder and the ".plist" ending are added to it.
    EXPECT_EQ(*file, home.home() / "Documents" / "Session.plist");
    EXPECT_TRUE(std::filesystem::exists(*file));
    EXPECT_EQ(PropertyListUtility::readPList<SessionRecord>("Session"), r);

    r.sessionId = "second";
    // The file exists by now, so this covers the overwriting path, and the read after it shows
    // that the new content replaced the old.
    EXPECT_TRUE(PropertyListUtility::writePList("Session", r));
    EXPECT_EQ(PropertyListUtility::readPList<SessionRecord>("Session")->sessionId, "second");
}

// A document made by another implementation shows that the reader does not merely understand its
// own writer. plistlib sorts keys by default, so gateway arrives before sessionId, unlike the
// order in encode.
TEST_F(PropertyListUtilityTest, WhatPythonPlistlibWritesIsRead) {
    auto result = testsupport::runPython("import plistlib,sys\n"
                                         "sys.stdout.write(plistlib.dumps({'sessionId':'py','isOnDemand':True,'gateway'"
                                         ":{'host':'h','port':7}}).decode())\n");
    // Without a clean exit the output is no property list, and the later checks would fail for a
    // misleading reason.
    ASSERT_EQ(result.status, 0);
    // The stream below does not create missing folders, so Documents has to exist first.
    std::filesystem::create_directories(home.home() / "Documents");
    std::ofstream(home.home() / "Documents" / "Py.plist") << result.out;
    auto read = PropertyListUtility::readPList<SessionRecord>("Py");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sessionId, "py");
    EXPECT_EQ(read->isOnDemand, true);
    EXPECT_EQ(read->gateway->port, 7);
}

// Unlike the JSON and XML helpers, these calls do not throw for the failures below: writing
// answers false and reading answers an empty optional.
TEST_F(PropertyListUtilityTest, FailuresAnswerFalseOrNone) {
    SessionRecord r;
    r.score = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(PropertyListUtility::writePList("Bad", r)) << "an encoding failure";
    // A failed encoding must not leave a file behind, or a later read would find it.
    EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents" / "Bad.plist"));
    // A folder where the file belongs makes the write fail.
    std::filesystem::create_directories(home.home() / "Documents" / "Blocked.plist" / "x");
    // Blocked.plist is a folder with something in it, so it can neither be opened as a file nor be
    // replaced by one.
    EXPECT_FALSE(PropertyListUtility::writePList("Blocked", sampleSession()));
    // A name that leads out of Documents is refused.
    EXPECT_FALSE(PropertyListUtility::writePList("../escape", sampleSession()));
    // This name is neither in Documents nor in the bundle, so there is nothing to fall back on.
    EXPECT_FALSE(PropertyListUtility::readPList<SessionRecord>("Nothing"));
    // The markup ends before its elements are closed, so parsing fails although the file itself
    // can be read.
    std::ofstream(home.home() / "Documents" / "Garbage.plist") << "<plist><dict><key>a</key>";
    EXPECT_FALSE(PropertyListUtility::readPList<SessionRecord>("Garbage"));
}

TEST_F(PropertyListUtilityTest, ReadingAMissingFileCopiesTheBundlesResourceFirst) {
    // Only the bundle gets the file; Documents has none until the read below.
    std::ofstream(home.root() / "bundle" / "Defaults.plist")
        << "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>sessionId</key><string>shipped</string></dict></plist>";
    auto read = PropertyListUtility::readPList<SessionRecord>("Defaults");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sessionId, "shipped");
    // The read leaves a copy in Documents.
    EXPECT_TRUE(std::filesystem::exists(home.home() / "Documents" / "Defaults.plist"));
    EXPECT_FALSE(PropertyListUtility::copyPListFromBundle("NotShipped"));
    // The copy is already in place from the read above, and that still counts as success.
    EXPECT_TRUE(PropertyListUtility::copyPListFromBundle("Defaults"));
}

TEST(StringExtensions, WhitespaceTests) {
    using platform::foundation::isEmptyOrWhitesapce;
    using platform::foundation::isNullOrWhitespace;
    EXPECT_TRUE(isNullOrWhitespace(std::nullopt));
    // The last entry is the UTF-8 form of U+00A0, the no-break space, so blank means more than
    // ASCII whitespace.
    for (const char *blank : {"", " ", " \t\n\r ", "\xc2\xa0"}) {
        SCOPED_TRACE(blank);
        EXPECT_TRUE(isNullOrWhitespace(std::string(blank)));
        EXPECT_TRUE(isEmptyOrWhitesapce(blank));
    }
    EXPECT_FALSE(isNullOrWhitespace(std::string(" a ")));
    EXPECT_FALSE(isEmptyOrWhitesapce(" a "));
    // Trimming keeps an absent value absent instead of turning it into an empty string; inner
    // spaces stay, as the last check shows.
    EXPECT_EQ(platform::foundation::trim(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(platform::foundation::trim(std::optional<std::string>(" x\n")), "x");
    EXPECT_EQ(platform::foundation::trim("\t y z \n"), "y z");
}

TEST(StringExtensions, CaseInsensitiveEquality) {
    using platform::foundation::equalCaseInsensitive;
    using Opt = std::optional<std::string>;
    EXPECT_TRUE(equalCaseInsensitive(Opt(), Opt()));
    // An absent value equals only another absent one; it is not the same as an empty string.
    EXPECT_FALSE(equalCaseInsensitive(Opt(), Opt("")));
    EXPECT_FALSE(equalCaseInsensitive(Opt(""), Opt()));
    EXPECT_TRUE(equalCaseInsensitive(Opt("HTTPS"), Opt("https")));
    // The accented letter differs in its UTF-8 bytes between the cases, so folding A to Z alone
    // would not be enough.
    EXPECT_TRUE(equalCaseInsensitive("Élan", "éLAN"));
    EXPECT_FALSE(equalCaseInsensitive("a", "b"));
}

TEST(StringExtensions, IsValidUrlOnlyForAWholeLink) {
    struct Case {
        const char *text;
        bool want;
    };
    // Links without a scheme and bare mail addresses are accepted. Anything around the link
    // refuses the whole text, even a single leading space, because the question is whether the
    // text is a link and not whether it contains one.
    const Case cases[] = {
        {"https://example.com", true},
        {"https://example.com/path?q=1#f", true},
        {"http://user:pw@host.example:8080/x", true},
        {"https://localhost:8443", true},
        {"www.example.com", true},
        {"example.org/start", true},
        {"mailto:someone@example.com", true},
        {"someone@example.com", true},
        {"", false},
        {"visit https://example.com today", false},
        {"https://example.com and more", false},
        {" https://example.com", false},
        {"https://", false},
        {"not a url", false},
        {"plainword", false},
        {"file.txt1", false},
        {"https://exa mple.com", false},
        {"1http://example.com", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::foundation::isValidUrl(c.text), c.want);
    }
}

// The start page and the portal page read a URL alike: what Url::parse refuses, or reads as something other than a
// link, is no valid URL, though its shape alone would pass.
TEST(StringExtensions, IsValidUrlJudgesByWhatUrlParseReads) {
    struct Case {
        const char *text;
        bool want;
    };
    // The port rows sit on both sides of the limit: 65535 is the largest 16-bit port and passes,
    // 99999 does not. In "%zz" the percent sign is not followed by two hex digits.
    const Case cases[] = {
        {"https://b\xc3\xbc"
         "cher.example",
         false},                                // not ASCII: Url::parse wants it percent-encoded
        {"https://b%C3%BCcher.example", false}, // encoded, but no host name
        {"https://example.com/a|b", false},
        {"https://example.com/{id}", false},
        {"https://example.com/%zz", false},
        {"https://example.com:99999", false},
        {"https://example.com:65535", true},
        {"example.com:8443/start", false}, // read as the scheme "example.com"
        {"some%one@example.com", false},
        {"https://example.com:/x", false},
        {"//example.com", false},
        {"https://[::1]:8443/x", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com?subject=hi", false},
        {"a.example/x?next=https://b.example", true}, // the "://" sits in the query
        {"https://example.com/path\x7f", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::foundation::isValidUrl(c.text), c.want);
        // Checked in one direction only: a valid link must parse, but a refused text may parse as
        // well, as "example.com:8443/start" does with "example.com" as its scheme.
        if (c.want) {
            EXPECT_TRUE(platform::foundation::Url::parse(c.text).has_value());
        }
    }
}

TEST(StringExtensions, Base64AgreesWithPython) {
    // Lengths 0 to 6 go through every padding: "f" gives "Zg==", "fo" gives "Zm8=" and "foo" gives
    // "Zm9v" without any. The last sample adds characters of several bytes.
    const std::string samples[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", "héllo wörld ✓"};
    std::string input;
    for (const auto &s : samples) {
        // Newlines separate the samples, so no sample may contain one.
        input += s + "\n";
    }
    // Splitting at newlines leaves one empty piece after the final newline, which [:-1] drops; the
    // empty first sample is kept as a line of its own.
    auto result = testsupport::runPython(
        "import base64,sys\n"
        "for line in open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    print(base64.b64encode(line.encode()).decode())\n",
        input);
    ASSERT_EQ(result.status, 0);
    std::string ours;
    for (const auto &s : samples) {
        // The newline matches the one that Python's print adds, so both outputs can be compared as
        // whole texts.
        ours += platform::foundation::toBase64(s) + "\n";
        EXPECT_EQ(platform::foundation::fromBase64(platform::foundation::toBase64(s)), s);
    }
    EXPECT_EQ(ours, result.out);
}

TEST(StringExtensions, Base64RefusesWhatIsNotStrictBase64OrUtf8) {
    // In order: a trailing newline, a length that is no multiple of four, a character outside the
    // alphabet, too much padding, and data after padding. The last, "/w==", is proper Base64 but
    // decodes to the single byte 0xFF, which is not UTF-8.
    for (const char *bad : {"Zm9v\n", "Zm9", "Zm9v!A==", "Z===", "Zg=a", "/w=="}) {
        SCOPED_TRACE(bad);
        try {
            (void)platform::foundation::fromBase64(bad);
            ADD_FAILURE();
        } catch (const platform::foundation::Base64Error &e) {
            EXPECT_EQ(e, platform::foundation::Base64Error::decodeFailed());
        }
    }
    // The same rule holds when encoding: the input has to be UTF-8.
    EXPECT_THROW((void)platform::foundation::toBase64("\xff"), platform::foundation::Base64Error);
}

TEST(UrlExtensions, QueryParameterValue) {
    struct Case {
        const char *url;
        const char *name;
        // Empty optional for no value, and an empty string for a value that is there but blank, as
        // in "e=".
        std::optional<std::string> want;
    };
    // The first of repeated names wins, names are case-sensitive, a name without "=" has no value,
    // and percent-encoding is undone, so "a%20b" reads as "a b".
    const Case cases[] = {
        {"https://h/p?a=1&a=2", "a", "1"},
        {"https://h/p", "a", std::nullopt},
        {"https://h/p?flag&b=2", "flag", std::nullopt},
        {"https://h/p?flag&b=2", "b", "2"},
        {"https://h/p?A=1", "a", std::nullopt},
        {"https://h/p?e=", "e", ""},
        {"https://h/p?t=a%20b", "t", "a b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.name);
        auto url = platform::foundation::Url::parse(c.url);
        // Stops here if the text does not parse, because the URL is dereferenced next.
        ASSERT_TRUE(url);
        EXPECT_EQ(platform::foundation::queryParameterValue(*url, c.name), c.want);
    }
}

TEST(UrlExtensions, MaskedUrlHidesQueriesAndPayloadsButKeepsHostPortAndPath) {
    struct Case {
        const char *url;
        const char *want;
    };
    const Case cases[] = {
        {"wss://gw.example:8443/mivo/ws?sessionId=s1&KalvorAuthToken=t1", "wss://gw.example:8443/mivo/ws?xxx"},
        {"https://gw.example/a?b:c", "https://gw.example/a?xxx"},
        {"quorvel://start:c2VjcmV0", "quorvel://start:xxx"},
        {"quorvel://start:c2VjcmV0?x=1", "quorvel://start:xxx?xxx"},
        {"quorvel:start:c2VjcmV0", "quorvel:start:xxx"},
        {"app:c2VjcmV0", "app:xxx"},
        {"app:start:c2VjcmV0::", "app:start:xxx"},
        {"https://gw.example/path:c2VjcmV0", "https://gw.example/path:xxx"},
        {"https://gw.example:8443", "https://gw.example:8443"},
        {"https://gw.example:8443/", "https://gw.example:8443/"},
        {"https://[::1]/p", "https://[::1]/p"},
        {"https://[::1]:443/p", "https://[::1]:443/p"},
        {"https://user@gw.example:443/p", "https://user@gw.example:443/p"},
        {"app:", "app:"},
        {"no scheme here", "no scheme here"},
        {"", ""},
        {"?token", "?xxx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // Takes plain text rather than a parsed Url, so input that is no URL has to come through
        // as well.
        EXPECT_EQ(platform::foundation::maskedUrl(c.url), c.want);
    }
}

} // namespace codingandtextutilitiestest
