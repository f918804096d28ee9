/*
 * Exercises XML encoding and decoding with the sample records, with untyped values and with
 * hand-written documents. Typed tests mostly go out through encodeXml and back through decodeXml,
 * comparing whole records, while one hands the document to Python's parser as an independent
 * judge. The failing cases separate the two directions: unreadable input raises DecodingError, and
 * content that XML cannot hold raises EncodingError.
 */
#include "platform/foundation/XmlCoding.h"

#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace platform::foundation;
using testsupport::Application;
using testsupport::Feedback;

TEST(XmlCoding, RecordRoundTripUnderTheContainerRootWithoutHeader) {
    Application a = testsupport::sampleApplication();
    std::string xml = encodeXml(a);
    // The name element comes first because the record lists that field first.
    EXPECT_TRUE(xml.starts_with("<Container><name>notepad</name>")) << xml;
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    EXPECT_EQ(decodeXml<Application>(xml), a);
}

TEST(XmlCoding, ListsBecomeRepeatedElementsAndSingleOrNoElementsReadBack) {
    Feedback one{"c", 1, {"only"}};
    EXPECT_EQ(encodeXml(one), "<Container><comment>c</comment><rating>1</rating><answers>only</answers></Container>");
    // One answers element looks just like a plain text field, so it takes the record's field type
    // to read it back as a list of one.
    EXPECT_EQ(decodeXml<Feedback>(encodeXml(one)), one);
    Feedback none{"c", 1, {}};
    EXPECT_EQ(decodeXml<Feedback>(encodeXml(none)), none);
    Feedback many{"c", 1, {"a", "b", "c"}};
    EXPECT_EQ(decodeXml<Feedback>(encodeXml(many)), many);
}

TEST(XmlCoding, PythonParsesOurDocumentToTheSameValues) {
    // The second argument reaches the script as a file path in sys.argv[1]. Comparing the printed
    // text shows that the escaped markup characters and the non-ASCII letter are read correctly by
    // another parser.
    auto result = testsupport::runPython(
        "import sys,xml.etree.ElementTree as ET\n"
        "r=ET.parse(sys.argv[1]).getroot()\n"
        "assert r.tag=='Container'\n"
        "print(r.find('displayName').text)\n"
        "print([t.text for t in r.findall('tags')])\n"
        "print(r.find('iconLocation/key').text)\n",
        encodeXml(testsupport::sampleApplication()));
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "Note <pad> & \"friends\" — é\n['editor', 'text']\nnotepad.png\n");
}

TEST(XmlCoding, DecoderTrimsWhitespaceAroundValuesAndReadsTypesFromText) {
    // The root's name and attribute do not matter to decoding. Trimming applies to CDATA too: "
    // a<b " becomes "a<b".
    auto f =
        decodeXml<Feedback>("<?xml version=\"1.0\"?>\n<Root attr=\"ignored\">\n  <comment>  hello world \n</comment>\n"
                            "  <rating> 7 </rating>\n  <answers><![CDATA[ a<b ]]></answers>\n</Root>");
    EXPECT_EQ(f.comment, "hello world");
    EXPECT_EQ(f.rating, 7);
    EXPECT_EQ(f.answers, std::vector<std::string>{"a<b"});
    // The answers element is absent here and decoding still succeeds, unlike a missing comment,
    // which is refused in the next test.
    auto kept = decodeXml<Feedback>(
        "<C><comment> x </comment><rating>1</rating></C>", XmlDecodingOptions{.trimValueWhitespaces = false});
    EXPECT_EQ(kept.comment, " x ");
}

TEST(XmlCoding, BadDocumentsAndValuesFail) {
    struct Case {
        const char *name;
        const char *xml;
    };
    const Case cases[] = {
        {"not XML", "hello"},
        {"unclosed", "<C><comment>x</C>"},
        {"number from words", "<C><comment>x</comment><rating>seven</rating></C>"},
        {"missing required", "<C><rating>1</rating></C>"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Malformed markup and well-formed documents with unusable values end in the same
        // exception type, so a caller needs one handler for both.
        EXPECT_THROW((void)decodeXml<Feedback>(c.xml), DecodingError);
    }
}

TEST(XmlCoding, NamesAndTextXmlCannotCarryFailToEncode) {
    Value badKey = Value::emptyObject();
    // An object key becomes an element name, and XML names cannot contain a space.
    badKey.set("has space", Value("x"));
    EXPECT_THROW((void)writeXml(badKey), EncodingError);
    Value control = Value::emptyObject();
    // XML 1.0 has no way to carry the character U+0007, not even as a character reference, so
    // escaping cannot help.
    control.set("k", Value(std::string("bell\x07")));
    EXPECT_THROW((void)writeXml(control), EncodingError);
    // A name may not begin with a digit; the root name from the options is checked like a key.
    EXPECT_THROW((void)writeXml(Value("x"), XmlEncodingOptions{.rootElementName = "1bad"}), EncodingError);
}

TEST(XmlCoding, HeaderIsWrittenWhenAsked) {
    EXPECT_EQ(
        writeXml(Value("v"), XmlEncodingOptions{.rootElementName = "R", .includeHeader = true}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>v</R>");
}

TEST(XmlCoding, ExternalEntitiesAreNeverRead) {
    testsupport::TempFolder folder;
    std::filesystem::path secret = folder.path() / "secret.txt";
    // The stream closes within this statement, so the file really holds the text when the document
    // is decoded; otherwise the check below would prove nothing.
    std::ofstream(secret) << "TOP-SECRET";
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE C [<!ENTITY x SYSTEM \"file://" + secret.string() +
                      "\">]><C><comment>&x;</comment><rating>1</rating></C>";
    // The entity is left unresolved: the document decodes, without the file's text.
    const auto f = decodeXml<Feedback>(xml);
    EXPECT_EQ(f.comment.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(f.rating, 1);
}

} // namespace
