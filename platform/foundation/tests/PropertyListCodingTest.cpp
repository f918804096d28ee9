/*
 * Checks the XML property list coder in the same two layers as the JSON one: records through
 * encodePropertyList and decodePropertyList, bare Value trees through writePropertyList and
 * readPropertyList. Python's plistlib confirms that the format is the common one and not merely
 * one that the two halves agree on. What the format cannot express, such as null, fails on
 * writing.
 */
#include "platform/foundation/PropertyListCoding.h"

#include "support/Python.h"
#include "support/Records.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;
using testsupport::Application;

TEST(PropertyListCoding, RecordRoundTrip) {
    Application a = testsupport::sampleApplication();
    EXPECT_EQ(decodePropertyList<Application>(encodePropertyList(a)), a);
    EXPECT_EQ(decodePropertyList<Application>(encodePropertyList(Application{})), Application{});
}

TEST(PropertyListCoding, PythonPlistlibAgreesBothWays) {
    Application a = testsupport::sampleApplication();
    auto result = testsupport::runPython(
        "import plistlib,sys\n"
        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
        "assert d['order']==-42 and d['rating']==4.25 and d['enabled'] is True, d\n"
        "assert d['displayName']=='Note <pad> & \"friends\" \\u2014 \\u00e9'\n"
        "assert d['mirrors'][0]=={'bucket':'a'}\n"
        "sys.stdout.write(plistlib.dumps(d,fmt=plistlib.FMT_XML,sort_keys=True).decode())\n",
        encodePropertyList(a));
    ASSERT_EQ(result.status, 0) << result.out;
    // This guards the next check: the reader is only shown to cope with a DOCTYPE if Python really
    // wrote one.
    EXPECT_NE(result.out.find("<!DOCTYPE"), std::string::npos) << "Python's own spelling, with its DOCTYPE";
    EXPECT_EQ(decodePropertyList<Application>(result.out), a);
}

TEST(PropertyListCoding, ScalarsAndEmptyContainers) {
    Value v = Value::emptyObject();
    v.set("t", Value(true));
    v.set("f", Value(false));
    // The smallest int64 is built by subtraction because its magnitude, 9223372036854775808, does
    // not fit a signed 64-bit literal.
    v.set("big", Value(std::int64_t{-9223372036854775807 - 1}));
    // The smallest positive double turns into zero if either side loses digits or underflows.
    v.set("tiny", Value(5e-324));
    // An XML parser folds a raw carriage return and line feed into a single line feed, so the
    // return survives only if it is written as a character reference.
    v.set("cr", Value("a\r\nb"));
    v.set("emptyList", Value::emptyArray());
    v.set("emptyDict", Value::emptyObject());
    EXPECT_EQ(readPropertyList(writePropertyList(v)), v);
}

TEST(PropertyListCoding, NullCannotBeWritten) {
    Value list = Value::emptyArray();
    // The null sits inside a list, so the writer has to refuse it below the top level too.
    list.append(Value());
    EXPECT_THROW((void)writePropertyList(list), EncodingError);
}

TEST(PropertyListCoding, MalformedListsFail) {
    struct Case {
        const char *name;
        const char *text;
    };
    // Keys and values must alternate strictly within a dict, and exactly one value may stand at
    // the top. The data element is valid in property lists generally but is refused by this
    // reader.
    const Case cases[] = {
        {"not a plist root", "<dict/>"},
        {"empty plist", "<plist version=\"1.0\"></plist>"},
        {"two top values", "<plist><true/><false/></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"bad integer", "<plist><integer>1.5</integer></plist>"},
        {"bad real", "<plist><real>x</real></plist>"},
        {"data is refused", "<plist><data>AAAA</data></plist>"},
        {"stray text", "<plist><array>oops<true/></array></plist>"},
        {"not XML", "plist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)readPropertyList(c.text), DecodingError);
    }
}

} // namespace
