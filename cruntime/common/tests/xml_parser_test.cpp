/*
 * Drives the callback-based XML parser with small documents. A test writes its callbacks as
 * lambdas; parse hands the root one to the parser through a C-style function and user pointer, and
 * a callback may then traverse its node, read it as body, or leave it for the parser to skip.
 * Results come back through captured variables, and a callback's nonzero result travels up through
 * traverse to parse. The cases cover attributes, nesting, self-closing tags, the depth limit and
 * using a node twice.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/xml_parser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace commontest::xmlparser {

// An empty cursor gives an empty string without its pointer being used, so a null pointer never
// reaches the constructor.
std::string str(const tazu_byte_cursor &c) {
    return c.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(c.ptr), c.len);
}

// Lets a test write its callbacks as lambdas.
using NodeFn = std::function<int(tazu_xml_node *)>;

// The user pointer must be the address of a live NodeFn; any other type would make the cast
// invalid.
int callNodeFn(tazu_xml_node *node, void *user) {
    return (*static_cast<NodeFn *>(user))(node);
}

// The callback is taken by reference because its address goes into the options, so it must live
// until the parse returns. The tests here leave maxDepth at 0, and DepthLimit shows which limit
// then applies.
int parse(std::string_view doc, NodeFn &onRoot, size_t maxDepth = 0) {
    tazu_xml_parser_options options{};
    options.doc = tazu_byte_cursor_from_array(doc.data(), doc.size());
    options.max_depth = maxDepth;
    options.on_root_encountered = callNodeFn;
    options.user_data = &onRoot;
    return tazu_xml_parse(tazu_default_allocator(), &options);
}

int traverse(tazu_xml_node *node, NodeFn &fn) {
    return tazu_xml_node_traverse(node, callNodeFn, &fn);
}

// Uses up the node: it may be traversed or read as body once, not both.
std::string bodyOf(tazu_xml_node *node) {
    tazu_byte_cursor body{};
    EXPECT_EQ(tazu_xml_node_as_body(node, &body), 0);
    return str(body);
}

TEST(XmlParser, ReadsRootAttributesChildrenAndBodies) {
    const std::string doc = "<?xml version=\"1.0\"?><!-- c --><R a=\"1\"><X>1</X><Y /><X>2</X></R>";
    std::vector<std::string> seen;
    std::vector<std::string> bodies;
    size_t yAttributes = 0;
    std::string yAttributeName;
    NodeFn child = [&](tazu_xml_node *node) {
        std::string name = str(tazu_xml_node_get_name(node));
        seen.push_back(name);
        if (name == "Y") {
            yAttributes = tazu_xml_node_get_num_attributes(node);
            // The space in <Y /> splits the slash from the name, so it counts as an attribute
            // called "/". Without the space it stays in the name, as "e/" does in a later test.
            yAttributeName = str(tazu_xml_node_get_attribute(node, 0).name);
        }
        bodies.push_back(bodyOf(node));
        return 0;
    };
    NodeFn root = [&](tazu_xml_node *node) {
        EXPECT_EQ(str(tazu_xml_node_get_name(node)), "R");
        EXPECT_EQ(tazu_xml_node_get_num_attributes(node), 1u);
        tazu_xml_attribute a = tazu_xml_node_get_attribute(node, 0);
        EXPECT_EQ(str(a.name), "a");
        EXPECT_EQ(str(a.value), "1");
        return traverse(node, child);
    };
    ASSERT_EQ(parse(doc, root), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"X", "Y", "X"}));
    EXPECT_EQ(bodies, (std::vector<std::string>{"1", "", "2"}));
    EXPECT_EQ(yAttributes, 1u);
    EXPECT_EQ(yAttributeName, "/");
}

TEST(XmlParser, UntouchedRootIsSkipped) {
    // Neither traverses nor reads the root, so the parser must find its end by itself; text after
    // that end is ignored.
    NodeFn root = [](tazu_xml_node *) { return 0; };
    EXPECT_EQ(parse("<R><A><B/></A></R>trailing", root), 0);
}

TEST(XmlParser, EmptyDocumentSucceedsWithoutCallback) {
    bool called = false;
    NodeFn root = [&](tazu_xml_node *) {
        called = true;
        return 0;
    };
    EXPECT_EQ(parse("", root), 0);
    EXPECT_FALSE(called);
}

TEST(XmlParser, RejectsStructuralErrors) {
    struct Case {
        const char *doc;
        const char *why;
    };
    // In the third document the root's end tag is missing, in the fourth the child's. The last has
    // one attribute more than the ten accepted in the next test.
    const Case cases[] = {
        {"no markup", "no <"},
        {"<R", "no >"},
        {"<R><X>1</X>", "root never closed"},
        {"<R><X>1</R>", "child never closed"},
        {"<R a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11>x</R>", "eleven attributes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Returns the body call's own result, so a failure inside the child passes through
        // traverse and the root callback to parse.
        NodeFn leaf = [](tazu_xml_node *node) {
            tazu_byte_cursor body{};
            return tazu_xml_node_as_body(node, &body);
        };
        NodeFn root = [&](tazu_xml_node *node) { return traverse(node, leaf); };
        EXPECT_EQ(parse(c.doc, root), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_XML);
    }
}

TEST(XmlParser, TenAttributesAreAccepted) {
    size_t count = 0;
    NodeFn root = [&](tazu_xml_node *node) {
        count = tazu_xml_node_get_num_attributes(node);
        return 0;
    };
    EXPECT_EQ(parse("<R a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10>x</R>", root), 0);
    EXPECT_EQ(count, 10u);
}

TEST(XmlParser, BodyIsRawText) {
    std::string body;
    NodeFn root = [&](tazu_xml_node *node) {
        body = bodyOf(node);
        return 0;
    };
    ASSERT_EQ(parse("<a>&amp;<b>x</b></a>", root), 0);
    // Entities stay undecoded and child tags stay in the text.
    EXPECT_EQ(body, "&amp;<b>x</b>");
}

// A name that merely begins with the element's name (a, then ab) is another element, and a self-closing element of
// the same name opens nothing: neither may change the nesting count.
TEST(XmlParser, PrefixNamesAndSelfClosingTagsDoNotUpsetNesting) {
    struct Case {
        const char *doc;
        const char *body;
    };
    // In <a><a>in</a></a> the inner tag raises the nesting to 2, the first </a> lowers it to 1 and
    // the second ends the element. In <a><a/></a> counting the inner tag would leave the nesting
    // at 1 after the only end tag, and the parse would fail.
    const Case cases[] = {
        {"<a><ab>x</ab></a>", "<ab>x</ab>"},
        {"<a><abc/><ab y=\"1\">z</ab></a>", "<abc/><ab y=\"1\">z</ab>"},
        {"<a><a>in</a></a>", "<a>in</a>"},
        {"<a><a/></a>", "<a/>"},
        {"<a><a x=\"1\">in</a></a>", "<a x=\"1\">in</a>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        std::string body;
        NodeFn root = [&](tazu_xml_node *node) {
            body = bodyOf(node);
            return 0;
        };
        ASSERT_EQ(parse(c.doc, root), 0);
        EXPECT_EQ(body, c.body);
    }
    // Skipping an unread child must land after its own end tag, so that its sibling is still seen.
    std::vector<std::string> seen;
    // Only notes the name, so the parser has to skip <ab>1</ab> inside a by itself; ab must not
    // show up in the list.
    NodeFn child = [&](tazu_xml_node *node) {
        seen.push_back(str(tazu_xml_node_get_name(node)));
        return 0;
    };
    NodeFn root = [&](tazu_xml_node *node) { return traverse(node, child); };
    ASSERT_EQ(parse("<r><a><ab>1</ab></a><b>2</b></r>", root), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(XmlParser, TraversingSelfClosingElementSeesNoChildrenAndKeepsSiblings) {
    std::vector<std::string> seen;
    // Must not run at all: <e/> and <f></f> both have no children, so an "inside" entry would fail
    // the comparison.
    NodeFn none = [&](tazu_xml_node *node) {
        seen.push_back("inside " + str(tazu_xml_node_get_name(node)));
        return 0;
    };
    NodeFn child = [&](tazu_xml_node *node) {
        seen.push_back(str(tazu_xml_node_get_name(node)));
        return traverse(node, none);
    };
    NodeFn root = [&](tazu_xml_node *node) { return traverse(node, child); };
    ASSERT_EQ(parse("<r><e/><f></f></r>", root), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"e/", "f"}));
}

// For depth 2 this gives <n><n></n></n>, a single chain without siblings.
std::string nested(int depth) {
    std::string doc;
    for (int i = 0; i < depth; ++i) {
        doc += "<n>";
    }
    for (int i = 0; i < depth; ++i) {
        doc += "</n>";
    }
    return doc;
}

TEST(XmlParser, DepthLimit) {
    // Traverse every element down to |levels| (the root is level 1).
    auto traverseTo = [](const std::string &doc, int levels) {
        int level = 0;
        // Declared before it is assigned, because the lambda refers to itself by reference; it
        // stays alive for the whole parse.
        NodeFn walk;
        walk = [&](tazu_xml_node *node) {
            ++level;
            // With levels 19 the element at level 20 is visited but not traversed, and the parse
            // succeeds. With 20, traversing that element goes one level too deep and fails. The 25
            // levels of the document are more than either run needs.
            int r = level <= levels ? traverse(node, walk) : 0;
            --level;
            return r;
        };
        return parse(doc, walk);
    };
    EXPECT_EQ(traverseTo(nested(25), 19), 0);
    EXPECT_EQ(traverseTo(nested(25), 20), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_XML);
}

TEST(XmlParser, CallbackFailureStopsTheParse) {
    int visited = 0;
    // The failure must end the traversal at once: a is visited and b is not.
    NodeFn child = [&](tazu_xml_node *) {
        ++visited;
        return -1;
    };
    NodeFn root = [&](tazu_xml_node *node) { return traverse(node, child); };
    EXPECT_EQ(parse("<r><a/><b/></r>", root), -1);
    EXPECT_EQ(visited, 1);
}

TEST(XmlParserDeathTest, TraversingTwiceStops) {
    NodeFn nothing = [](tazu_xml_node *) { return 0; };
    NodeFn root = [&](tazu_xml_node *node) {
        traverse(node, nothing);
        return traverse(node, nothing);
    };
    // The statement runs in a child process, and the text is matched against its error output. The
    // root has no children, so the second traverse itself is what stops it.
    EXPECT_DEATH(parse("<r></r>", root), "traversed, or read as body");
}

} // namespace commontest::xmlparser
