/*
 * Checks an XML reader and an XML writer, both with fixed cases and against independent
 * implementations: libxml2 in the same process, the xmllint program, and Python's ElementTree and
 * minidom. Reader tests parse literal documents into a tree of nodes, find children with
 * operator[] and ask them for typed values; writer tests fill a tree through the same operator and
 * compare the text of data(). The comparisons either walk two trees in step or reduce both sides
 * to a description with its text in hex, whose format has to stay identical in the C++ and Python
 * versions. Random input comes from fixed seeds, so a failing document turns up again on the next
 * run. The tests hand no state to one another, though the trees they release may pass memory on
 * within a thread.
 */
#include "FormatsTestSupport.h"

#include "clientruntime/ReadingClosures.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/WritingClosures.h"
#include "clientruntime/xml/Reader.h"
#include "clientruntime/xml/Writer.h"
#include "clientruntime/xml/XMLError.h"

#include "platform/testing/TempFolder.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace clientruntime::xml {

namespace {

using testsupport::bytesOf;
using testsupport::Colour;
using testsupport::Priority;
using testsupport::textOf;
using testsupport::toHex;
using Location = NodeInfo::Location;
using Namespace = NodeInfo::Namespace;

// A body that does not parse gives a reader without content or children, not a null pointer, so
// the tests dereference the result unchecked.
std::shared_ptr<Reader> parse(std::string_view text) {
    return Reader::from(bytesOf(text));
}

// The cases agree with dropping the empty pieces between colons and splitting when exactly two
// pieces are left. "a::b" leaves a and b and is split; "a:b:c" leaves three and ":Foo" leaves one,
// so both stay whole, colons included.
TEST(XMLNodeInfo, SplitsANameAtItsOneInnerColon) {
    struct Case {
        const char *name, *prefix, *local;
    };
    const Case cases[] = {
        {"ns1:Foo", "ns1", "Foo"},
        {"Foo", "", "Foo"},
        {"a:b:c", "", "a:b:c"},
        {":Foo", "", ":Foo"},
        {"Foo:", "", "Foo:"},
        {"a::b", "a", "b"},
        {"", "", ""},
        {"::a:", "", "::a:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NodeInfo info(c.name);
        EXPECT_EQ(info.prefix(), c.prefix);
        EXPECT_EQ(info.name(), c.local);
        EXPECT_EQ(info.location(), Location::element);
    }
    // The prefix of the namespace, where there is one, is the node's.
    EXPECT_EQ(NodeInfo("a:b", Location::element, std::nullopt, Namespace{"p", "urn:p"}).prefix(), "p");
    // Location and declared namespace take part in equality along with the name. An element and an
    // attribute both called "a" are therefore different node infos, which lets a tree hold both.
    EXPECT_NE(NodeInfo("a"), NodeInfo("a", Location::attribute));
    EXPECT_NE(NodeInfo("a"), NodeInfo("a", Location::element, Namespace{"", "urn:x"}));
}

TEST(XMLReader, ContentIsAllTheTextBeneathAnElement) {
    // Character data of the whole subtree is joined in document order: the text, CDATA sections
    // and decoded references count, while comments and processing instructions add nothing. For
    // mixed, " a ", "1", "2" and " z " give " a 12 z ".
    const auto root =
        parse("<r><empty/><mixed> a <b>1<c>2</c></b> z </mixed><cdata><![CDATA[<&>]]>x<!-- no -->y<?pi no?></cdata>"
              "<ent>&lt;&amp;&#x263A;&#65;</ent></r>");
    EXPECT_EQ(root->content(), " a 12 z <&>xy<&\u263aA");
    const Reader &r = *root;
    // An empty element is present, with the empty text as its content. That reads as a string or
    // as an empty collection, but not as an integer, since there are no digits to parse. An
    // element that is absent gives nullopt for the collections too, as the lookup test below
    // shows.
    EXPECT_TRUE(r["empty"]->hasContent());
    EXPECT_EQ(r["empty"]->readStringIfPresent(), "");
    EXPECT_EQ(r["empty"]->readIntIfPresent(), std::nullopt);
    const auto strings = ReadingClosures::readString<Reader>;
    EXPECT_EQ(r["empty"]->readListIfPresent(strings, "member", false), (std::vector<std::string>{}));
    EXPECT_EQ(r["empty"]->readMapIfPresent(strings, "key", "value", false), (std::map<std::string, std::string>{}));
    EXPECT_EQ(r["mixed"]->readStringIfPresent(), " a 12 z ");
    EXPECT_EQ(r["cdata"]->readStringIfPresent(), "<&>xy");
    EXPECT_EQ(r["ent"]->readStringIfPresent(), "<&\u263aA");
}

// The content of every element is what libxml2's own xmlNodeGetContent gives it.
TEST(XMLReader, ContentAgreesWithLibxml2) {
    const char *documents[] = {
        "<a>1<b>2<c/>3</b><d><![CDATA[4]]></d>5<!--x-->6</a>",
        "<a xmlns='urn:a' xmlns:p='urn:p'>\n  <p:b x='1'>t&amp;</p:b>\n  <b>\n</b>\n</a>",
        "<a><b><c><d><e>deep</e></d></c></b>tail</a>",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        // This tree belongs to the test and is released with xmlFreeDoc; the Reader is parsed
        // separately from the same text, so neither side depends on the other.
        xmlDoc *doc = xmlReadMemory(document, static_cast<int>(std::strlen(document)), "", "UTF-8", 0);
        ASSERT_NE(doc, nullptr);
        // A lambda cannot call itself by name, so the recursion goes through a std::function that
        // the lambda captures by reference.
        std::function<void(const xmlNode *, const Reader &)> compare = [&](const xmlNode *node, const Reader &reader) {
            // xmlNodeGetContent returns a newly allocated string, which the caller has to release
            // with xmlFree.
            xmlChar *content = xmlNodeGetContent(node);
            EXPECT_EQ(reader.content(), std::string_view(reinterpret_cast<const char *>(content)));
            xmlFree(content);
            std::size_t i = 0;
            for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
                if (child->type == XML_ELEMENT_NODE) {
                    // The index moves on for elements alone, because libxml2 lists text and
                    // comment nodes among the children and the Reader does not. A Reader with too
                    // few children makes at() throw instead of reading past the end.
                    compare(child, *reader.children().at(i++));
                }
            }
        };
        compare(xmlDocGetRootElement(doc), *parse(document));
        xmlFreeDoc(doc);
    }
}

// The reader reads from the parser's events, not from libxml2's tree; every node is still what the Part builds from
// that tree: name and prefix, namespace, first declaration, content, attributes after the elements with the values
// xmlNodeListGetString gives.
std::optional<Namespace> namespaceOfTree(const xmlNs *ns) {
    // libxml2 marks a default namespace with a null prefix where Namespace uses an empty string.
    // Without this translation, std::string would be built from a null pointer.
    if (ns == nullptr || ns->href == nullptr) {
        return std::nullopt;
    }
    return Namespace{
        ns->prefix != nullptr ? reinterpret_cast<const char *>(ns->prefix) : "",
        reinterpret_cast<const char *>(ns->href)};
}

// Walks both trees in step. The ASSERT macros return from the function they stand in, which must
// be void for that reason; a failed one abandons this node, while the calls further up go on with
// their own siblings.
void expectSameAsTree(const xmlNode *node, const Reader &reader) {
    const auto text = [](const xmlChar *value) { return std::string(reinterpret_cast<const char *>(value)); };
    SCOPED_TRACE(text(node->name));
    // nsDef heads a linked list of the declarations made on the element, and ns is the namespace
    // its own name is bound to. Just the head of the list is compared, so the three declarations
    // on the root of the second document count as one.
    EXPECT_EQ(
        reader.nodeInfo(),
        NodeInfo(text(node->name), Location::element, namespaceOfTree(node->nsDef), namespaceOfTree(node->ns)));
    xmlChar *content = xmlNodeGetContent(node);
    EXPECT_EQ(reader.content(), text(content));
    xmlFree(content);
    // One index runs through both loops: elements take the first places and attributes the ones
    // after them. The final check that it equals the number of children catches a Reader with
    // nodes the tree does not have.
    std::size_t i = 0;
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            ASSERT_LT(i, reader.children().size());
            expectSameAsTree(child, *reader.children()[i++]);
        }
    }
    for (const xmlAttr *attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        ASSERT_LT(i, reader.children().size());
        const Reader &child = *reader.children()[i++];
        // The last argument asks for entity references to be replaced by their text. The result
        // can be null for an attribute with an empty value, such as z='', which has to read as the
        // empty string; otherwise it is the caller's to free.
        xmlChar *value = xmlNodeListGetString(node->doc, attribute->children, 1);
        EXPECT_EQ(
            child.nodeInfo(),
            NodeInfo(text(attribute->name), Location::attribute, std::nullopt, namespaceOfTree(attribute->ns)));
        EXPECT_EQ(child.content(), value != nullptr ? text(value) : std::string());
        xmlFree(value);
    }
    EXPECT_EQ(i, reader.children().size());
}

TEST(XMLReader, TreeAgreesWithLibxml2sTree) {
    // The documents cover what a reader working from events has to rebuild for itself: prefixes
    // declared again further down, prefixes never declared, names with two colons, references and
    // white space in attribute values, and the predefined xml prefix.
    const char *documents[] = {
        "<a>1<b>2<c/>3</b><d><![CDATA[4]]></d>5<!--x-->6<?pi x?></a>",
        "<a xmlns='urn:a' xmlns:p='urn:p' xmlns:q='urn:q'><p:b p:x='1' x='2' q:y='3'>t&amp;</p:b><b xmlns=''>\n</b>"
        "<p:c xmlns:p='urn:other'><p:d/></p:c></a>",
        "<u:a v:x='1' xml:lang='en' w:y='2'><u:b/><b:c:d>x</b:c:d><e xmlns:b='urn:b'><b:c:d/></e></u:a>",
        "<a x='&amp;&#38;&lt;&#60;&gt;&quot;&apos;&#x263A;' y='a&#10;b\nc\td&#9;e  f' z=''/>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><!-- c --><?pi?><a b='\xc3\xa9'>\xc3\xa9&#xe9;</a><!-- after -->",
        "<r xmlns:xml='http://www.w3.org/XML/1998/namespace' xmlns:p='urn:p'><xml:a/><p:x xmlns:p='urn:p2' "
        "p:q='1'/></r>",
        "<a>  <b> x </b>  <c>\r\n</c>]]&gt;</a>",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        // The encoding argument overrides the one in the XML declaration, so the document that
        // claims ISO-8859-1 is still read as UTF-8. The two flags keep the messages about
        // undeclared prefixes out of the test output; such a document still gives a tree.
        xmlDoc *doc = xmlReadMemory(
            document, static_cast<int>(std::strlen(document)), "", "UTF-8", XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr);
        expectSameAsTree(xmlDocGetRootElement(doc), *parse(document));
        xmlFreeDoc(doc);
    }
}

// libxml2's tree refuses a text node of more than ten million bytes (pieces of text, or of CDATA, joined until an
// element, a comment or a processing instruction comes between); the reader refuses the same documents.
TEST(XMLReader, TextNodesAsLongAsLibxml2sTreeTakes) {
    // One piece stays below ten million bytes and two joined make twelve million. Whether a
    // document is taken therefore shows if the markup between its two pieces ends the text node or
    // lets it grow on.
    const std::string six(6'000'000, 'x');
    const std::string documents[] = {
        "<a>" + std::string(10'000'001, 'x') + "</a>",
        "<a>" + std::string(10'000'000, 'x') + "</a>",
        "<a>" + six + "<b/>" + six + "</a>",
        "<a>" + six + "<!---->" + six + "</a>",
        "<a>" + six + "<?p?>" + six + "</a>",
        "<a><![CDATA[" + six + "]]>" + six + "</a>",
        "<a><![CDATA[" + six + "]]><![CDATA[" + six + "]]></a>",
        "<a><b>" + six + "</b>" + six + "</a>",
    };
    for (const std::string &document : documents) {
        xmlDoc *doc = xmlReadMemory(
            document.data(), static_cast<int>(document.size()), "", "UTF-8", XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const auto reader = parse(document);
        // The expected answer comes from the libxml2 in use and is not written down here, so the
        // Reader is held to that library's behaviour. The message shows the first 40 characters
        // because a document runs to millions.
        EXPECT_EQ(reader->hasContent(), doc != nullptr) << document.substr(0, 40) << " of " << document.size();
        if (doc != nullptr) {
            xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
            EXPECT_EQ(reader->content(), std::string_view(reinterpret_cast<const char *>(content)));
            xmlFree(content);
        }
        // xmlFreeDoc accepts null, so a refused document needs no branch of its own.
        xmlFreeDoc(doc);
    }
}

// A text that is not wholly a value of the asked type reads as absent; it is neither trimmed,
// rounded into range nor reported as an error.
TEST(XMLReader, ScalarReadsTakeExactTextsOnly) {
    const auto root =
        parse("<r><i> 5</i><j>5 </j><k>+5</k><l>-128</l><m>-129</m><n>+-1</n><o>9223372036854775808</o><t>True</t>"
              "<u>true</u><f>false</f><x>0x1p3</x><inf>inf</inf><nan>NaN</nan><sub>1e-310</sub><under>1e-400</under>"
              "<over>1e400</over><lead> 1.5</lead><trail>1.5 </trail><b64>AQID/w==</b64><b64bad>AQID /w==</b64bad>"
              "<c>green</c><p>2</p><big>4294967298</big><time>2018-01-09T20:51:21Z</time></r>");
    const Reader &r = *root;
    // White space on either side spoils a number, and so does a second sign, but a single leading
    // plus is accepted.
    EXPECT_EQ(r["i"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(r["j"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(r["k"]->readIntIfPresent(), 5);
    // -128 is the lowest 8-bit value. -129 is one below it, so it is absent as an 8-bit integer
    // and still present as a 16-bit one.
    EXPECT_EQ(r["l"]->readInt8IfPresent(), -128);
    EXPECT_EQ(r["m"]->readInt8IfPresent(), std::nullopt);
    EXPECT_EQ(r["m"]->readInt16IfPresent(), -129);
    EXPECT_EQ(r["n"]->readIntIfPresent(), std::nullopt);
    // The text is 2 to the power 63, one more than the largest signed 64-bit integer.
    EXPECT_EQ(r["o"]->readIntIfPresent(), std::nullopt);
    EXPECT_EQ(r["t"]->readBoolIfPresent(), std::nullopt);
    EXPECT_EQ(r["u"]->readBoolIfPresent(), true);
    EXPECT_EQ(r["f"]->readBoolIfPresent(), false);
    // Hexadecimal floating-point text is accepted: 0x1p3 is 1 times 2 to the power 3, which is 8.
    EXPECT_EQ(r["x"]->readDoubleIfPresent(), 8.0);
    EXPECT_EQ(r["x"]->readFloatIfPresent(), 8.0f);
    EXPECT_EQ(r["inf"]->readDoubleIfPresent(), std::numeric_limits<double>::infinity());
    // NaN is unequal to itself, so it needs isnan. value() throws if the read gave nothing, which
    // fails the test as well.
    EXPECT_TRUE(std::isnan(r["nan"]->readDoubleIfPresent().value()));
    // 1e-310 is below the smallest normal double but still has a subnormal form, so it is a value
    // and not an underflow.
    EXPECT_EQ(r["sub"]->readDoubleIfPresent(), 1e-310);
    EXPECT_EQ(r["sub"]->readFloatIfPresent(), std::nullopt); // below the float's range: zero
    // A number too small or too large for a double is absent and does not become zero or infinity;
    // infinity comes from the text "inf" alone.
    EXPECT_EQ(r["under"]->readDoubleIfPresent(), std::nullopt);
    EXPECT_EQ(r["over"]->readDoubleIfPresent(), std::nullopt);
    EXPECT_EQ(r["lead"]->readDoubleIfPresent(), std::nullopt);
    EXPECT_EQ(r["trail"]->readDoubleIfPresent(), std::nullopt);
    // AQID decodes to 1, 2, 3 and /w== to the single byte 0xFF. The space inside the other text
    // makes the whole of it unreadable.
    EXPECT_EQ(r["b64"]->readDataIfPresent(), (Data{1, 2, 3, 0xFF}));
    EXPECT_EQ(r["b64bad"]->readDataIfPresent(), std::nullopt);
    EXPECT_EQ(r["c"]->readEnumIfPresent<Colour>(), Colour(Colour::green));
    EXPECT_EQ(r["p"]->readEnumIfPresent<Priority>(), Priority(2));
    // 4294967298 is 2 to the power 32 plus 2. Cut down to 32 bits it would become 2, which the
    // line above shows to be a valid Priority, so the range has to be checked before any
    // narrowing.
    EXPECT_EQ(r["big"]->readEnumIfPresent<Priority>(), std::nullopt);
    // 1515531081 is 17540 days of 86400 seconds plus 75081 seconds, which is 20:51:21 on that day.
    // The same text asked for as an HTTP date is absent, since the format is taken from the caller
    // and not guessed.
    EXPECT_EQ(r["time"]->readTimestampIfPresent(TimestampFormat::dateTime)->time_since_epoch().count(), 1515531081.0);
    EXPECT_EQ(r["time"]->readTimestampIfPresent(TimestampFormat::httpDate), std::nullopt);
    // Documents and nulls have no form in this XML, so both reads are absent even on an element
    // that has content.
    EXPECT_EQ(r["u"]->readDocumentIfPresent(), std::nullopt);
    EXPECT_EQ(r["u"]->readNullIfPresent(), std::nullopt);
}

TEST(XMLReader, LookupsByPrefixAndNameWithElementsFirst) {
    const auto root =
        parse("<r xmlns='urn:default' xmlns:p='urn:p' name='attribute'><name>element</name><p:bound>b</p:bound>"
              "<undeclared:x>u</undeclared:x><a p:only='pa' plain='pl'/></r>");
    const Reader &r = *root;
    // The root both declares the default namespace and belongs to it, so the two accessors agree
    // here. They differ on p:bound, which uses a declaration made further up.
    EXPECT_EQ(r.nodeInfo().namespaceDef(), (Namespace{"", "urn:default"}));
    EXPECT_EQ(r.nodeInfo().namespace_(), (Namespace{"", "urn:default"}));
    // The root has an attribute and an element of this name. A plain string asks for an element
    // first and falls back to an attribute, as "plain" shows below.
    EXPECT_EQ(r["name"]->readStringIfPresent(), "element");
    EXPECT_EQ(r["name"]->nodeInfo().location(), Location::element);
    // A name without a prefix does not match a prefixed node. The failed lookup still returns a
    // reader, one without content, which is why lookups can be chained without null checks.
    EXPECT_EQ(r["bound"]->hasContent(), false);
    EXPECT_EQ(r["p:bound"]->readStringIfPresent(), "b");
    EXPECT_EQ(r["p:bound"]->nodeInfo().namespace_(), (Namespace{"p", "urn:p"}));
    // A prefix that no declaration binds still belongs to the name, so the node is found by the
    // name as it was written.
    EXPECT_EQ(r["undeclared:x"]->readStringIfPresent(), "u");
    EXPECT_EQ(r["a"]->children().size(), 2u);
    EXPECT_EQ((*r["a"])["only"]->hasContent(), false);
    // A NodeInfo can ask for an attribute outright; the prefix counts here just as it does for
    // elements.
    EXPECT_EQ((*r["a"])[NodeInfo("p:only", Location::attribute)]->readStringIfPresent(), "pa");
    EXPECT_EQ((*r["a"])["plain"]->readStringIfPresent(), "pl");
    EXPECT_EQ((*r["a"])["plain"]->nodeInfo().location(), Location::attribute);

    const auto missing = r["nobody"];
    EXPECT_FALSE(missing->hasContent());
    // The reader for an absent node knows where it would have stood. That gives it a path for
    // nodeInfoPath(), though it is not among its parent's children.
    EXPECT_EQ(missing->parent().get(), root.get());
    EXPECT_EQ(r.children().size(), 5u); // four elements, then the attribute "name"; nothing looked up
    const auto strings = ReadingClosures::readString<Reader>;
    // Absent is kept apart from empty: a list element without members gives an empty list, while
    // no list element gives nullopt, wrapped or flattened.
    EXPECT_EQ(missing->readListIfPresent(strings, "member", false), std::nullopt);
    EXPECT_EQ(missing->readMapIfPresent(strings, "key", "value", false), std::nullopt);
    EXPECT_EQ(missing->readListIfPresent(strings, "member", true), std::nullopt);
    EXPECT_EQ(missing->nodeInfoPath(), (std::vector<NodeInfo>{root->nodeInfo(), NodeInfo("nobody")}));
}

TEST(XMLReader, WrappedAndFlattenedMapsAndLists) {
    const auto root =
        parse("<r><m><entry><key>a</key><value>1</value></entry><entry><value>skipped</value></entry>"
              "<entry><key>a</key><value>2</value></entry><entry><key>b</key><value>3</value></entry><other/></m>"
              "<l><member>x</member><other>no</other><member>y</member></l>"
              "<f>1</f><g><k>a</k><v>p</v></g><f>2</f><g><k>b</k><v>q</v></g></r>");
    const Reader &r = *root;
    const auto strings = ReadingClosures::readString<Reader>;
    // The entry without a key is passed over, the element that is not an entry is ignored, and the
    // second entry for "a" replaces the first, so 1 gives way to 2.
    EXPECT_EQ(
        r["m"]->readMapIfPresent(strings, "key", "value", false),
        (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
    EXPECT_EQ(r["l"]->readListIfPresent(strings, "member", false), (std::vector<std::string>{"x", "y"}));
    // In the flattened form the siblings named f are themselves the members, so the member name
    // plays no part. They are gathered even with the g elements standing between them.
    EXPECT_EQ(r["f"]->readListIfPresent(strings, "member", true), (std::vector<std::string>{"1", "2"}));
    // Flattened, a g element is itself an entry and holds the key and value directly, with no
    // entry element in between.
    EXPECT_EQ(
        r["g"]->readMapIfPresent(strings, "k", "v", true),
        (std::map<std::string, std::string>{{"a", "p"}, {"b", "q"}}));
    EXPECT_EQ(r["h"]->readListIfPresent(strings, "member", true), std::nullopt);
    EXPECT_EQ(r["h"]->readMapIfPresent(strings, "k", "v", true), std::nullopt);
    // An error of the closure ends the read.
    auto refuse = [](const Reader &) -> int { throw ReaderError::invalidType("no"); };
    EXPECT_THROW((void)r["l"]->readListIfPresent(refuse, "member", false), ReaderError);
}

TEST(XMLReader, DetachAndUnwrapRestructureTheTree) {
    const auto root = parse("<Error><Code>Throttled</Code><Message>slow down</Message></Error>");
    const auto code = (*root)["Code"];
    // Detaching cuts the link on both sides: the parent loses the child and the child loses its
    // parent. The local pointer keeps the detached node alive.
    code->detach();
    EXPECT_EQ(code->parent(), nullptr);
    EXPECT_EQ(root->children().size(), 1u);
    EXPECT_FALSE((*root)["Code"]->hasContent());
    // unwrap() puts a new node above the root, so that the former root can be looked up by name.
    // The caller has to hold the result, because a node does not keep its parent alive.
    const auto wrapper = root->unwrap();
    EXPECT_EQ(root->parent(), wrapper);
    EXPECT_EQ((*(*wrapper)["Error"])["Message"]->readStringIfPresent(), "slow down");
    // The new node reports no content of its own, although there is text in the tree beneath it.
    EXPECT_FALSE(wrapper->hasContent());
}

TEST(XMLReader, BodiesThatAreNotWellFormedGiveTheEmptyReader) {
    for (const char *text :
         {"",
          "<",
          "<a>",
          "<a></b>",
          "text",
          "<?xml version='1.0'?>",
          "<a>\xff</a>",
          "<a x='1' x='2'/>",
          "<a>&undeclared;</a>"}) {
        SCOPED_TRACE(text);
        const auto root = parse(text);
        EXPECT_FALSE(root->hasContent());
        EXPECT_TRUE(root->children().empty());
        // Besides having no content and no children, the reader has the node info of a
        // default-built one: no part of a broken body shows through, not even the name of a root
        // that was opened.
        EXPECT_EQ(root->nodeInfo(), NodeInfo());
    }
    // The two bytes are one character in UTF-8 but would be two in ISO-8859-1, so the result tells
    // which encoding was used.
    EXPECT_EQ(
        parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xc3\xa9</a>")->content(),
        "\u00e9"); // UTF-8 whatever it says
}

// A few kilobytes of entities once became gigabytes of content; and an external entity would have named a file
// to read. No error body carries a document type: a body with one reads as the empty reader.
TEST(XMLReader, DocumentTypesAreRefusedSoEntitiesExpandNothing) {
    std::string bomb = "<!DOCTYPE r [<!ENTITY e \"" + std::string(4000, 'x') + "\">]><r>";
    for (int depth = 0; depth < 50; ++depth) {
        bomb += "<a>";
    }
    // A thousand references to an entity of 4000 characters stand for 4 million characters. With
    // 50 nested elements and the root above them, a copy of the content on every level would make
    // 51 times as much, about 204 million.
    for (int i = 0; i < 1000; ++i) {
        bomb += "&e;";
    }
    for (int depth = 0; depth < 50; ++depth) {
        bomb += "</a>";
    }
    bomb += "</r>";
    const auto start = std::chrono::steady_clock::now();
    const auto root = parse(bomb);
    // The limit is loose on purpose of the check: it separates refusing the document from
    // expanding it and does not measure speed. A steady clock is used so that a change of the
    // system time cannot disturb it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(root->hasContent());
    EXPECT_TRUE(root->children().empty());

    ::testsupport::TempFolder folder;
    // The file really exists and can be read, so a parser that did resolve the external entity
    // would have text to put into the result.
    const auto secret = folder.path() / "secret.txt";
    std::ofstream(secret) << "the secret";
    for (const std::string &document : {
             "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r>&x;</r>",
             "<!DOCTYPE r SYSTEM \"file://" + secret.string() + "\"><r>plain</r>",
             std::string("<!DOCTYPE r><r>plain</r>"),
             // A name that is not UTF-8: the parser reads on into the entities without a document type event, and
             // its document of them once leaked.
             std::string("<!DOCTYPE r\xe0[<!ENTITY e \"x\"("),
             std::string("<!DOCTYPE r\xe0[<!ENTITY e \"x\"(]><r>&e;</r>"),
         }) {
        SCOPED_TRACE(document);
        const auto reader = parse(document);
        EXPECT_FALSE(reader->hasContent());
        EXPECT_TRUE(reader->children().empty());
    }
}

// Fills a fresh root and returns its text. A root to which nothing was written gives the empty
// string and not an empty element, which the first cases below depend on.
std::string written(const std::function<void(Writer &)> &write, NodeInfo root = NodeInfo("r")) {
    const auto writer = std::make_shared<Writer>(std::move(root));
    write(*writer);
    return textOf(writer->data());
}

TEST(XMLWriter, WritesOneElementByTheRulesOfTheFormat) {
    struct Case {
        const char *name;
        std::function<void(Writer &)> write;
        const char *want;
    };
    const auto strings = WritingClosures::writeString<Writer>;
    const std::vector<std::string> two{"x", "y"};
    const std::map<std::string, std::string> map{{"a", "1"}, {"b", "2"}};
    const Case cases[] = {
        {"nothing", [](Writer &) {}, ""},
        {"only absent values",
         [](Writer &w) {
             // Writing an absent value leaves a node as if it had not been touched, so here even
             // the root is left out.
             w.writeString(std::nullopt);
             w.writeDouble(std::nullopt);
         },
         ""},
        {"members given only absent values leave an empty element",
         [](Writer &w) {
             // operator[] adds the child before a value is known. Neither child appears in the
             // text, but the root now has children and is therefore written.
             w["a"]->writeString(std::nullopt);
             w["b"]->writeDouble(std::nullopt);
         },
         "<r/>"},
        {"the empty text", [](Writer &w) { w["a"]->writeString(""); }, "<r><a/></r>"},
        {"one node info twice is two elements",
         [](Writer &w) {
             // Unlike the Reader's lookup, the Writer's operator[] makes a new node each time it
             // is called, so code that wants to write into the same element twice has to keep the
             // pointer.
             w["a"]->writeInt(1);
             w["a"]->writeInt(2);
         },
         "<r><a>1</a><a>2</a></r>"},
        {"empty collections still give elements",
         [&](Writer &w) {
             // An empty collection marks its node as a collection, which is enough for the element
             // to be written. Otherwise an empty list could not be told from an absent one when
             // read back.
             w["l"]->writeList(std::vector<std::string>{}, strings, "member", false);
             w["m"]->writeMap(std::map<std::string, std::string>{}, strings, "key", "value", false);
         },
         "<r><l/><m/></r>"},
        {"wrapped list and map",
         [&](Writer &w) {
             w["l"]->writeList(two, strings, "member", false);
             w["m"]->writeMap(map, strings, "key", "value", false);
         },
         "<r><l><member>x</member><member>y</member></l><m><entry><key>a</key><value>1</value></entry>"
         "<entry><key>b</key><value>2</value></entry></m></r>"},
        {"flattened list and map",
         [&](Writer &w) {
             // Flattened, the node's own name is repeated beside it in the parent, once for each
             // item. The member name is not used for the list, while the map's key and value names
             // still are.
             w["l"]->writeList(two, strings, "member", true);
             w["m"]->writeMap(map, strings, "k", "v", true);
         },
         "<r><l>x</l><l>y</l><m><k>a</k><v>1</v></m><m><k>b</k><v>2</v></m></r>"},
        {"a prefixed name under its local name",
         [](Writer &w) { w["ns1:Foo"]->writeBool(true); },
         "<r><Foo>true</Foo></r>"},
        {"attributes, the later of one name winning",
         [](Writer &w) {
             // Attributes are children in the tree and move into the start tag when the text is
             // made, wherever they were written. Inside the quotes a double quote is escaped; in
             // element text, as the next case shows, it stays as it is.
             w[NodeInfo("id", Location::attribute)]->writeString("1");
             w["child"]->writeString("c");
             w[NodeInfo("id", Location::attribute)]->writeString("2\"<&");
         },
         "<r id=\"2&quot;&lt;&amp;\"><child>c</child></r>"},
        {"escaped text", [](Writer &w) { w.writeString("a<b>&c\"d'\r]]>"); }, "<r>a&lt;b&gt;&amp;c\"d'&#13;]]&gt;</r>"},
        {"floating values and their texts",
         [](Writer &w) {
             w["i"]->writeDouble(std::numeric_limits<double>::infinity());
             w["m"]->writeDouble(-std::numeric_limits<double>::infinity());
             w["n"]->writeFloat(std::nanf(""));
             w["d"]->writeDouble(0.1);
             // The float is written with the digits a float needs. Widened to a double first, it
             // would come out as 0.10000000149011612.
             w["f"]->writeFloat(0.1f);
         },
         "<r><i>Infinity</i><m>-Infinity</m><n>NaN</n><d>0.1</d><f>0.1</f></r>"},
        {"the other scalars",
         [](Writer &w) {
             // These bytes encode to the characters + and /, which differ in the URL variant of
             // base64, so the case also fixes the alphabet.
             w["b"]->writeData(Data{0xFB, 0xFF, 0});
             w["8"]->writeInt8(-8);
             w["u"]->writeUInt8(255);
             w["c"]->writeEnum(std::optional(Colour(Colour::red)));
             w["p"]->writeEnum(std::optional(Priority(1)));
             w["t"]->writeTimestamp(Instant(std::chrono::duration<double>(1515531081)), TimestampFormat::dateTime);
             // Documents and nulls write nothing, so neither element appears in the expected text.
             w["doc"]->writeDocument(StringDocument("x"));
             w["null"]->writeNull();
         },
         "<r><b>+/8A</b><8>-8</8>"
         "<u>255</u><c>red</c><p>1</p><t>2018-01-09T20:51:21Z</t></r>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.write), c.want);
    }
}

TEST(XMLWriter, ValuesReadBackAsWritten) {
    Data bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low eight bits, so the values wrap: 36 gives 252 and 37 gives 259,
        // stored as 3.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    const auto root = std::make_shared<Writer>(NodeInfo("r"));
    (*root)["b"]->writeData(bytes);
    (*root)["d"]->writeDouble(-2.5e-300);
    (*root)["f"]->writeFloat(3.4028235e38f);
    (*root)["i"]->writeInt(std::numeric_limits<std::int64_t>::min());
    (*root)["t"]->writeTimestamp(Instant(std::chrono::duration<double>(1515531081.5)), TimestampFormat::httpDate);
    const std::string text = textOf(root->data());
    // A hundred bytes make 136 characters of base64, longer than the lines some encoders break at,
    // so a line break would show up here.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto reader = Reader::from(root->data());
    EXPECT_EQ((*reader)["b"]->readDataIfPresent(), bytes);
    // The comparison is exact, so the written digits have to identify the double completely.
    EXPECT_EQ((*reader)["d"]->readDoubleIfPresent(), -2.5e-300);
    EXPECT_EQ((*reader)["f"]->readFloatIfPresent(), 3.4028235e38f);
    EXPECT_EQ((*reader)["i"]->readIntIfPresent(), std::numeric_limits<std::int64_t>::min());
    // The half second has to survive the HTTP date format. It can be compared exactly because .5
    // has an exact binary form.
    EXPECT_EQ(
        (*reader)["t"]->readTimestampIfPresent(TimestampFormat::httpDate)->time_since_epoch().count(), 1515531081.5);
}

TEST(XMLWriter, DeclaresANamespaceOnceOnTheHighestWriter) {
    const Namespace stowa{"", "http://stowa.tazu.example/doc/2006-03-01/"};
    const Namespace other{"x", "urn:x"};
    const auto root = std::make_shared<Writer>(NodeInfo("Tagging", Location::element, stowa));
    // TagSet has the namespace its parent already declares, so the declaration is not written a
    // second time.
    const auto set = (*root)[NodeInfo("TagSet", Location::element, stowa)];
    (*set)[NodeInfo("Tag", Location::element, other)]->writeString("a");
    (*set)[NodeInfo("Tag", Location::element, Namespace{"", "urn:other"})]->writeString("b");
    (*(*set)[NodeInfo("Deep", Location::element, other)])[NodeInfo("Deeper", Location::element, other)]->writeString(
        "c");
    // Names are written without their prefixes. Deeper finds urn:x declared on its parent Deep and
    // repeats nothing, but Tag and Deep are siblings, so a declaration on one does not reach the
    // other and both carry it.
    EXPECT_EQ(
        textOf(root->data()),
        "<Tagging xmlns=\"http://stowa.tazu.example/doc/2006-03-01/\"><TagSet><Tag xmlns:x=\"urn:x\">a</Tag>"
        "<Tag xmlns=\"urn:other\">b</Tag><Deep xmlns:x=\"urn:x\"><Deeper>c</Deeper></Deep></TagSet></Tagging>");
    EXPECT_EQ(set->nodeInfoPath().size(), 2u);
    // data() leaves the tree as it was: asked again, it gives the same.
    EXPECT_EQ(textOf(root->data()), textOf(root->data()));
}

TEST(XMLWriter, FlattenedWritesNeedAParent) {
    const auto root = std::make_shared<Writer>(NodeInfo("r"));
    const auto strings = WritingClosures::writeString<Writer>;
    // A flattened collection turns into siblings of its node, and the root has no parent to hold
    // them, so both calls write nothing and raise no error.
    root->writeList(std::vector<std::string>{"x"}, strings, "member", true);
    root->writeMap(std::map<std::string, std::string>{{"k", "v"}}, strings, "key", "value", true);
    EXPECT_EQ(textOf(root->data()), "");
    // This node has a parent, but its empty name leaves no element name to repeat for the items.
    const auto unnamed = (*root)[""];
    unnamed->writeList(std::vector<std::string>{"x"}, strings, "member", true);
    EXPECT_EQ(textOf(root->data()), "<r/>"); // the root has a child now, which wrote nothing
}

// The nodes of a tree share their memory, yet each is still owned on its own: one kept after its root is released
// lives on, with its own children, and has no parent, so its flattened reads and writes find no siblings.
TEST(XMLNodes, ANodeKeptAloneOutlivesItsTree) {
    std::shared_ptr<Reader> list;
    {
        const auto root = parse("<r><l><member>x</member><member>y</member></l><l>z</l></r>");
        // The lookup returns the first of the two l elements. When the block ends, this pointer is
        // the one thing that keeps the node alive.
        list = (*root)["l"];
    }
    EXPECT_EQ(list->parent(), nullptr);
    EXPECT_EQ(list->children().size(), 2u);
    EXPECT_EQ(list->children()[1]->parent(), list);
    const auto strings = ReadingClosures::readString<Reader>;
    EXPECT_EQ(list->readListIfPresent(strings, "member", false), (std::vector<std::string>{"x", "y"}));
    // A flattened read gathers siblings through the parent. With the parent gone it is absent,
    // although the wrapped read above still works on the node's own children.
    EXPECT_EQ(list->readListIfPresent(strings, "member", true), std::nullopt);

    std::shared_ptr<Writer> child;
    {
        const auto root = std::make_shared<Writer>(NodeInfo("r"));
        child = (*root)["c"];
        (*child)["d"]->writeString("1");
    }
    EXPECT_EQ(child->parent(), nullptr);
    // This write needs a parent and is dropped, so no x appears in the text below. The child e,
    // added after the root was released, is written as usual.
    child->writeList(std::vector<std::string>{"x"}, WritingClosures::writeString<Writer>, "member", true);
    (*child)["e"]->writeString("2");
    EXPECT_EQ(textOf(child->data()), "<c><d>1</d><e>2</e></c>");
}

// A thread keeps the memory of the last tree it released for its next one: trees released on other threads, on a
// thread that then ends, and again on the thread that keeps the memory read as they should (the sanitizers see
// the memory given back once).
TEST(XMLNodes, TreesReleasedOnAnyThreadKeepTheirMemoryRight) {
    std::string document = "<r>";
    for (int i = 0; i < 2000; ++i) {
        document += "<m>" + std::to_string(i) + "</m>";
    }
    document += "</r>";
    std::shared_ptr<Reader> elsewhere;
    std::thread([&] {
        const auto kept = parse(document); // released on this thread, which then ends
        EXPECT_EQ(kept->children().size(), 2000u);
        elsewhere = parse(document); // made here, released on the test's thread
    }).join();
    // join() has already ordered the other thread's assignment before this read. The lookup gives
    // the first of the 2000 elements, which holds 0.
    EXPECT_EQ((*elsewhere)["m"]->readIntIfPresent(), 0);
    elsewhere.reset();
    // Repeating the round lets a tree be built right after earlier ones were released on this
    // thread, for readers and writers alike, so stale content in reused memory would show in the
    // values.
    for (int round = 0; round < 3; ++round) {
        const auto again = parse(document);
        EXPECT_EQ(again->children().back()->readIntIfPresent(), 1999);
        const auto writer = std::make_shared<Writer>(NodeInfo("r"));
        for (int i = 0; i < 500; ++i) {
            (*writer)["m"]->writeInt(i);
        }
        const std::string text = textOf(writer->data());
        // The digits are 10 for 0 to 9, 180 for 10 to 99 and 1200 for 100 to 499, together 1390.
        // Adding 500 times 7 for the tags and 7 for the root gives 4897.
        EXPECT_EQ(text.size(), 4897u); // "<r>", 500 times "<m>" and "</m>" around 1390 digits, "</r>"
        EXPECT_EQ(text.substr(text.size() - 14), "<m>499</m></r>");
    }
}

// Text XML cannot hold would make a document no reader takes (or read back as other characters): data() refuses.
TEST(XMLWriter, RefusesTextXmlCannotHold) {
    // The texts are a byte that cannot occur in UTF-8, a control character, a NUL and an encoded
    // surrogate. The NUL case passes its length because the string would otherwise end before it.
    for (const std::string &text :
         {std::string("\xff"), std::string("a\x01"), std::string("nul\0", 4), std::string("\xed\xa0\x80")}) {
        SCOPED_TRACE(toHex(text));
        try {
            (void)written([&](Writer &w) { w["a"]->writeString(text); });
            ADD_FAILURE() << "no failure";
        } catch (const XMLError &error) {
            EXPECT_EQ(error.localizedDescription(), "XML text was invalid");
        }
        EXPECT_THROW(
            (void)written([&](Writer &w) { w[NodeInfo("a", Location::attribute)]->writeString(text); }), XMLError);
    }
    // These are the neighbours that must still pass: tab and line feed are the control characters
    // XML allows beside carriage return, and U+FFFD is a character in its own right, not a sign of
    // bad input.
    EXPECT_EQ(
        written([](Writer &w) { w.writeString("\t\n\u00e9\U0001F600\uFFFD"); }), "<r>\t\n\u00e9\U0001F600\uFFFD</r>");
}

// The tree the writer once built in libxml2 and dumped with xmlNodeDump: its text is the one data() must give.
namespace libxml2tree {

// Borrows the bytes of the string, so the pointer is good for no longer than the string lives. The
// libxml2 calls below copy what they keep.
const xmlChar *x(const std::string &text) {
    return reinterpret_cast<const xmlChar *>(text.c_str());
}

// Content counts once it is set, even to the empty text. Children count merely by being there, so
// a node whose children write nothing still gives an empty element.
bool produces(const Writer &w) {
    return w.content() || !w.children().empty() || w.isCollection();
}

// Adds the content before the children, so an element's text comes ahead of its child elements
// whatever the order of the writes. The text goes in raw, and the dump escapes it once; escaping
// it here would do so twice.
void build(xmlDoc *doc, xmlNode *node, const Writer &w) {
    if (w.content() && !w.content()->empty()) {
        xmlNodeAddContentLen(node, x(*w.content()), static_cast<int>(w.content()->size()));
    }
    // The declaration has to be on the node before its attributes are set, because xmlSetProp
    // looks up the prefix of an attribute name among the declarations in scope.
    if (const auto &ns = w.nodeInfo().namespaceDef()) {
        xmlNewNs(node, x(ns->uri), ns->prefix.empty() ? nullptr : x(ns->prefix));
    }
    for (const auto &child : w.children()) {
        if (!produces(*child)) {
            continue;
        }
        if (child->nodeInfo().location() == Location::attribute) {
            const std::string value = child->content().value_or(std::string());
            // Setting an attribute that exists replaces its value and keeps its position, which is
            // the rule for repeated names that data() is compared with.
            xmlSetProp(node, x(child->nodeInfo().name()), x(value));
            continue;
        }
        xmlNode *element = xmlNewDocNode(doc, nullptr, x(child->nodeInfo().name()), nullptr);
        // Attached before its own children are built: the search for a prefix climbs through the
        // parents, so a detached element would not see the declarations made above it.
        xmlAddChild(node, element);
        build(doc, element, *child);
    }
}

// The root is dumped without asking produces(), so an untouched root would give an empty element
// here and the empty string from data(). The cases compared with it therefore write at least
// something.
std::string dump(const Writer &root) {
    xmlDoc *doc = xmlNewDoc(nullptr);
    xmlNode *node = xmlNewDocNode(doc, nullptr, x(root.nodeInfo().name()), nullptr);
    // From here on the document owns the node, and freeing the document frees the whole tree.
    xmlDocSetRootElement(doc, node);
    build(doc, node, root);
    xmlBuffer *buffer = xmlBufferCreate();
    // The last two arguments, level and format, are zero, so no indentation or line breaks are
    // added to the text.
    xmlNodeDump(buffer, doc, node, 0, 0);
    // The bytes are copied into the string before the buffer that holds them is freed.
    std::string text(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    return text;
}

} // namespace libxml2tree

// data() writes its text straight from the tree: byte for byte what libxml2 dumped of the same tree, for the
// corners of its escaping, quoting and attribute rules.
TEST(XMLWriter, WritesWhatLibxml2DumpedOfTheSameTree) {
    const auto attribute = [](std::string name) { return NodeInfo(name, Location::attribute); };
    const std::vector<std::pair<const char *, std::function<void(Writer &)>>> cases = {
        {"text escapes", [](Writer &w) { w.writeString("<&>\r\n\t\"' \u00e9\U0001F600"); }},
        {"attribute escapes and characters beyond ASCII",
         [&](Writer &w) {
             // Some of these characters sit at the edges of UTF-8's lengths: U+07FF is the last of
             // two bytes, U+0800 the first of three and U+10FFFF the last character there is.
             w[attribute("a")]->writeString("<&>\r\n\t\"' \u00e9\u07ff\u0800\uFFFD\U0001F600\U0010FFFF");
         }},
        {"an empty attribute and one with nothing written",
         [&](Writer &w) {
             // The first attribute has the empty text as content and is written; the second has no
             // content at all and is left out.
             w[attribute("e")]->writeString("");
             w[attribute("n")]->writeString(std::nullopt);
         }},
        {"attributes keep the place of their first writing and the value of their last",
         [&](Writer &w) {
             w[attribute("a")]->writeString("1");
             w[attribute("b")]->writeString("2");
             w[attribute("a")]->writeString("3");
             w["c"]->writeString("c");
         }},
        {"text, then elements, with attributes among them",
         [&](Writer &w) {
             // The text is written after the first element but has to come out before it.
             w["a"]->writeInt(1);
             w.writeString("t");
             w[attribute("z")]->writeString("z");
             w["b"]->writeInt(2);
         }},
        {"namespace URIs with quotes",
         [](Writer &w) {
             // The quotes around a declaration depend on those inside the URI, so the URIs hold a
             // double quote, both kinds, and a single quote among characters that need escaping.
             w[NodeInfo("a", Location::element, Namespace{"p", "u\"v"})]->writeString("1");
             w[NodeInfo("b", Location::element, Namespace{"", "u\"v'w"})]->writeString("2");
             w[NodeInfo("c", Location::element, Namespace{"q", "<&>'"})]->writeString("3");
         }},
        {"the xml prefix is never declared",
         [](Writer &w) {
             w[NodeInfo("a", Location::element, Namespace{"xml", "urn:x"})]->writeString("1");
         }},
        {"attribute names with prefixes, bound or not",
         [&](Writer &w) {
             // The names have two colons because NodeInfo leaves those whole. It would split "p:x"
             // and pass on just "x", and libxml2 would have no prefix left to resolve.
             const auto bound = w[NodeInfo("e", Location::element, Namespace{"p", "urn:p"})];
             (*bound)[attribute("a:b:c")]->writeString("unbound");
             (*bound)[attribute("p:x:y")]->writeString("bound");
             (*bound)[attribute(":lead")]->writeString("1");
             (*bound)[attribute("trail:")]->writeString("2");
             (*bound)[attribute("xml:x:lang")]->writeString("3");
         }},
        {"two prefixes of one URI name one attribute",
         [&](Writer &w) {
             // p and q stand for the same URI, so "p:a:x" and "q:a:x" are one attribute to
             // libxml2, and the second write replaces the first. Comparing the names as text would
             // give two.
             const auto outer = w[NodeInfo("o", Location::element, Namespace{"p", "urn:same"})];
             const auto inner = (*outer)[NodeInfo("i", Location::element, Namespace{"q", "urn:same"})];
             (*inner)[attribute("p:a:x")]->writeString("first");
             (*inner)[attribute("q:a:x")]->writeString("second");
         }},
        {"empty names and nested empties",
         [](Writer &w) {
             (*w[""])["x"]->writeString("");
             w["l"]->writeList(std::vector<std::string>{}, WritingClosures::writeString<Writer>, "m", false);
         }},
    };
    for (const auto &[name, write] : cases) {
        SCOPED_TRACE(name);
        const auto writer = std::make_shared<Writer>(NodeInfo("r"));
        write(*writer);
        // Both sides read the same tree one after the other, which works because data() leaves the
        // tree unchanged.
        EXPECT_EQ(textOf(writer->data()), libxml2tree::dump(*writer));
    }
}

// Runs xmllint over |documents| in one process: whether it takes every one of them.
bool xmllintAccepts(const std::vector<std::string> &documents) {
    ::testsupport::TempFolder folder;
    std::string command = "xmllint --noout";
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto file = folder.path() / (std::to_string(i) + ".xml");
        // Binary mode keeps line breaks as they are. The stream is a temporary that closes at the
        // end of the statement, so the file is complete before xmllint starts.
        std::ofstream(file, std::ios::binary) << documents[i];
        command += " " + file.string();
    }
    // system() returns a wait status, whose exit code means something only after a normal exit. If
    // xmllint is not installed, the shell exits with a code other than zero and the answer is
    // false.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A writer tree at random, and the description ElementTree would give its element: tag ({uri}name), attributes
// in order, all text beneath, child elements.
struct Described {
    std::string text; // the element's own text, for its ancestors' content
    std::string description;
};

// randomTree draws an index modulo 9, the number of texts here, so the two have to change
// together. The line breaks and tabs test escaping: parsers turn a raw carriage return and line
// feed into one line feed, and a raw tab in an attribute into a space.
const std::string kTexts[] = {"", "a", " spaced ", "<&>\"'", "caf\u00e9", "\U0001F600", "]]>", "\t\n", "line\r\nbreak"};

// Depth falls by one per level, and at zero no children are drawn, which ends the recursion.
void randomTree(std::mt19937 &random, Writer &writer, int depth) {
    const std::uint32_t children = depth > 0 ? random() % 4 : 0;
    // A node without children is given text in any case, and the added digit keeps that text from
    // being empty. An element with neither would be left out of the output.
    if (random() % 3 != 0 || children == 0) {
        writer.writeString(kTexts[random() % 9] + std::to_string(random() % 10));
    }
    for (std::uint32_t i = 0; i < children; ++i) {
        // Three names for up to three children make repeats likely, so attributes written twice
        // occur as well.
        const std::string name = "n" + std::to_string(random() % 3);
        switch (random() % 4) {
            case 0:
                (*writer[NodeInfo(name, Location::attribute)]).writeString(kTexts[random() % 9]);
                break;
            case 1:
                randomTree(random, *writer[NodeInfo(name, Location::element, Namespace{"", "urn:" + name})], depth - 1);
                break;
            default:
                randomTree(random, *writer[NodeInfo(name)], depth - 1);
                break;
        }
    }
}

// Works out from the writer tree what a namespace-aware parser should report, without looking at
// the written text. The default namespace is handed down, since a child without a declaration
// inherits it.
Described describe(const Writer &writer, const std::string &defaultNamespace) {
    std::string ns = defaultNamespace;
    // A declaration with a prefix does not change the namespace of the element, because element
    // names are written without prefixes.
    if (const auto &declared = writer.nodeInfo().namespaceDef(); declared && declared->prefix.empty()) {
        ns = declared->uri;
    }
    std::vector<std::pair<std::string, std::string>> attributes;
    // The element's own text comes first and that of its children follows in order, which matches
    // how the writer lays them out.
    std::string text = writer.content().value_or("");
    std::string children;
    for (const auto &child : writer.children()) {
        if (child->nodeInfo().location() == Location::attribute) {
            const std::string value = child->content().value_or("");
            // A repeated attribute keeps its first place and takes the last value; a sorted map
            // would lose the order that the description records.
            auto same = std::find_if(attributes.begin(), attributes.end(), [&](const auto &a) {
                return a.first == child->nodeInfo().name();
            });
            if (same == attributes.end()) {
                attributes.emplace_back(child->nodeInfo().name(), value);
            } else {
                same->second = value;
            }
            continue;
        }
        // Such a node is not written, so the parser will not see it. The test for a collection is
        // not needed because randomTree writes none.
        if (!child->content() && child->children().empty()) {
            continue;
        }
        const Described inner = describe(*child, ns);
        text += inner.text;
        children += inner.description;
    }
    // ElementTree spells a qualified tag as the URI in braces before the name, here {urn:root}root
    // for the root. Hex keeps the separators and line breaks out of names and values, so a
    // description stays on one line and is unambiguous.
    std::string out = "<" + toHex((ns.empty() ? "" : "{" + ns + "}") + writer.nodeInfo().name()) + "|";
    for (const auto &[name, value] : attributes) {
        out += toHex(name) + "=" + toHex(value) + ",";
    }
    return {text, out + "|" + toHex(text) + "|" + children + ">"};
}

// Has to build the same string as describe() for a Writer, field by field. itertext() includes the
// text after child elements, and attributes are listed in the order of the document.
constexpr const char *kDescribeElementTree = R"(
import sys
import xml.etree.ElementTree as ET

def describe(e):
    out = '<' + e.tag.encode('utf-8').hex() + '|'
    for name, value in e.attrib.items():
        out += name.encode('utf-8').hex() + '=' + value.encode('utf-8').hex() + ','
    out += '|' + ''.join(e.itertext()).encode('utf-8').hex() + '|'
    return out + ''.join(describe(c) for c in e) + '>'
)";

TEST(XMLOracle, ElementTreeAndXmllintReadOurOutputAsWritten) {
    // The standard fixes the sequence of this generator for a given seed.
    std::mt19937 random(3986);
    std::vector<std::string> documents;
    std::vector<std::string> want;
    for (int i = 0; i < 150; ++i) {
        const auto root = std::make_shared<Writer>(NodeInfo("root", Location::element, Namespace{"", "urn:root"}));
        randomTree(random, *root, 4);
        documents.push_back(textOf(root->data()));
        want.push_back(describe(*root, "").description);
    }
    // This is not fatal, so the comparison with ElementTree still runs and can say which document
    // is at fault.
    EXPECT_TRUE(xmllintAccepts(documents));
    std::string input;
    for (const std::string &document : documents) {
        // One document per line in hex, since a document can contain line breaks of its own. The
        // script decodes the lines of the file named by its first argument.
        input += toHex(document) + "\n";
    }
    const auto python = ::testsupport::runPython(
        std::string(kDescribeElementTree) + R"(
for line in open(sys.argv[1]):
    print(describe(ET.fromstring(bytes.fromhex(line.strip()))))
)",
        input);
    // Fatal, because the output of a script that failed is not worth comparing; the message shows
    // what it printed.
    ASSERT_EQ(python.status, 0) << python.out;
    testsupport::expectLines(python.out, want);
}

// The reader's description of a tree: location, prefix, name, namespace URI, content, then the children.
std::string describe(const Reader &reader) {
    const NodeInfo &info = reader.nodeInfo();
    // An absent namespace is written as "-", which hex cannot produce, so it differs from an empty
    // URI. Absent content, by contrast, is described like empty content.
    std::string out = (info.location() == Location::element ? "e" : "a") + toHex(info.prefix()) + ":" +
                      toHex(info.name()) + ":" + (info.namespace_() ? toHex(info.namespace_()->uri) : "-") + ":" +
                      toHex(std::string(reader.content().value_or(""))) + "(";
    // The Reader lists elements before attributes, so the Python version below also describes the
    // child elements first.
    for (const auto &child : reader.children()) {
        out += describe(*child);
    }
    return out + ")";
}

// ElementTree writes documents with namespaces and attributes; minidom, reading them back, says what each node
// is.
TEST(XMLOracle, WeReadWhatElementTreeWrote) {
    // The raw string leaves the escapes to Python. What is described is the text as minidom reads
    // it back, not the ElementTree element, so prefixes are known and changes made in writing
    // count for both sides. Attributes that declare namespaces are skipped because the Reader does
    // not list them as nodes.
    const auto python = ::testsupport::runPython(R"(
import random, sys
import xml.etree.ElementTree as ET
from xml.dom import minidom
ET.register_namespace('p', 'urn:p')
ET.register_namespace('q', 'urn:q')
rnd = random.Random(3986)
texts = ['', 'a', ' spaced ', '<&>"\'', 'caf\u00e9', '\U0001F600', ']]>', '\t\n', 'x\r\ny']
names = ['n', '{urn:p}n', '{urn:q}m', 'plain']
def element(tag, depth):
    e = ET.Element(tag)
    for _ in range(rnd.randrange(3)):
        e.set(rnd.choice(names), rnd.choice(texts))
    e.text = rnd.choice(texts)
    for _ in range(rnd.randrange(4) if depth > 0 else 0):
        c = element(rnd.choice(names), depth - 1)
        c.tail = rnd.choice(texts)
        e.append(c)
    return e
def describe(node):
    prefix = node.prefix or ''
    if node.nodeType == node.ATTRIBUTE_NODE:
        out = 'a'
        content = node.value
    else:
        out = 'e'
        content = ''.join(t.data for t in walk(node))
    out += prefix.encode().hex() + ':' + node.localName.encode().hex() + ':' + (node.namespaceURI.encode().hex() if node.namespaceURI else '-') + ':' + content.encode('utf-8').hex() + '('
    if node.nodeType == node.ELEMENT_NODE:
        for c in node.childNodes:
            if c.nodeType == c.ELEMENT_NODE:
                out += describe(c)
        for i in range(node.attributes.length):
            attribute = node.attributes.item(i)
            if attribute.name != 'xmlns' and not attribute.name.startswith('xmlns:'):
                out += describe(attribute)
    return out + ')'
def walk(node):
    for c in node.childNodes:
        if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE):
            yield c
        elif c.nodeType == c.ELEMENT_NODE:
            yield from walk(c)
for i in range(150):
    text = ET.tostring(element(rnd.choice(names), 3), encoding='utf-8', xml_declaration=(i % 2 == 0))
    print(text.hex(), describe(minidom.parseString(text).documentElement))
)");
    ASSERT_EQ(python.status, 0) << python.out;
    // A line holds one document in hex and its description. The count of 150 has to match the loop
    // in the script, so that output cut short is noticed.
    testsupport::expectEachCase(python.out, 150, [](const Data &body) { return describe(*Reader::from(body)); });
}

} // namespace

} // namespace clientruntime::xml
