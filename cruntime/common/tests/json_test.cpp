/*
 * Exercises the JSON value tree: building, lookup, iteration, comparison, printing and parsing.
 * The fixture starts the common library before each test and shuts it down afterwards. Values
 * added to a container are released with its root, so tests destroy only roots and values that a
 * container refused. The later tests also run Python's json module through the shell, as a second
 * opinion on which texts are valid and which values they hold.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/common.h>
#include <tazu/common/error.h>
#include <tazu/common/json.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string str(const tazu_byte_cursor &c) {
    return c.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(c.ptr), c.len);
}

tazu_byte_cursor cur(std::string_view s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

// Shutdown happens in TearDown, so each test has to destroy its values before its body ends.
class JsonValue : public ::testing::Test {
protected:
    void SetUp() override { tazu_common_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_common_library_clean_up(); }

    tazu_allocator *alloc() { return tazu_default_allocator(); }

    // The buffer starts with no capacity, so the append has to grow it. The text is copied into a
    // std::string before the buffer is released.
    std::string print(const tazu_json_value *v) {
        tazu_byte_buf out{};
        tazu_byte_buf_init(&out, alloc(), 0);
        EXPECT_EQ(tazu_byte_buf_append_json_string(v, &out), 0);
        std::string s = str(tazu_byte_cursor_from_buf(&out));
        tazu_byte_buf_clean_up(&out);
        return s;
    }
};

TEST_F(JsonValue, BuildsAndPrintsADocument) {
    tazu_json_value *root = tazu_json_value_new_object(alloc());
    tazu_json_value *list = tazu_json_value_new_array(alloc());
    ASSERT_EQ(tazu_json_value_add_array_element(list, tazu_json_value_new_number(alloc(), 1.5)), 0);
    ASSERT_EQ(tazu_json_value_add_array_element(list, tazu_json_value_new_boolean(alloc(), true)), 0);
    ASSERT_EQ(tazu_json_value_add_array_element(list, tazu_json_value_new_null(alloc())), 0);
    // From here root owns list, and the single destroy of root at the end covers both.
    ASSERT_EQ(tazu_json_value_add_to_object(root, cur("list"), list), 0);
    ASSERT_EQ(tazu_json_value_add_to_object_c_str(root, "name", tazu_json_value_new_string(alloc(), cur("x\"y"))), 0);
    // Members print in the order they were added, and the quote inside the string comes out
    // escaped.
    EXPECT_EQ(print(root), R"({"list":[1.5,true,null],"name":"x\"y"})");

    tazu_byte_buf pretty{};
    tazu_byte_buf_init(&pretty, alloc(), 0);
    ASSERT_EQ(tazu_byte_buf_append_json_string_formatted(root, &pretty), 0);
    // Only the presence of a line break is checked, which leaves the exact layout of the formatted
    // output open.
    EXPECT_NE(str(tazu_byte_cursor_from_buf(&pretty)).find('\n'), std::string::npos);
    tazu_byte_buf_clean_up(&pretty);
    tazu_json_value_destroy(root);
}

TEST_F(JsonValue, KeysIgnoreCase) {
    tazu_json_value *obj = tazu_json_value_new_object(alloc());
    tazu_json_value *first = tazu_json_value_new_number(alloc(), 1);
    ASSERT_EQ(tazu_json_value_add_to_object_c_str(obj, "name", first), 0);
    tazu_json_value *second = tazu_json_value_new_number(alloc(), 2);
    // Starting from no error lets the check below show that a duplicate key fails without raising
    // one.
    tazu_reset_error();
    EXPECT_EQ(tazu_json_value_add_to_object(obj, cur("Name"), second), -1);
    EXPECT_EQ(tazu_last_error(), 0);
    tazu_json_value_destroy(second); // still ours
    // Comparing pointers proves that the refused duplicate did not replace the first value.
    EXPECT_EQ(tazu_json_value_get_from_object(obj, cur("NAME")), first);
    EXPECT_TRUE(tazu_json_value_has_key(obj, cur("nAmE")));
    EXPECT_FALSE(tazu_json_value_has_key_c_str(obj, "other"));
    EXPECT_EQ(tazu_json_value_remove_from_object(obj, cur("other")), -1);
    EXPECT_EQ(tazu_json_value_remove_from_object_c_str(obj, "NAME"), 0);
    EXPECT_FALSE(tazu_json_value_has_key_c_str(obj, "name"));
    tazu_json_value_destroy(obj);
}

TEST_F(JsonValue, MisuseRaisesInvalidArgument) {
    tazu_json_value *num = tazu_json_value_new_number(alloc(), 3);
    tazu_byte_cursor s{};
    EXPECT_EQ(tazu_json_value_get_string(num, &s), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    bool b = false;
    EXPECT_EQ(tazu_json_value_get_boolean(num, &b), -1);
    EXPECT_EQ(tazu_json_value_get_from_object_c_str(num, "k"), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // Zero is also the size of an empty array, so the error is what tells a wrong type apart.
    EXPECT_EQ(tazu_json_get_array_size(num), 0u);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    // The refused add leaves ownership with the caller, so num is still destroyed exactly once
    // below.
    EXPECT_EQ(tazu_json_value_add_array_element(num, num), -1);
    EXPECT_FALSE(tazu_json_value_has_key_c_str(num, "k"));
    double d = 0;
    EXPECT_EQ(tazu_json_value_get_number(num, &d), 0);
    EXPECT_EQ(d, 3);
    tazu_json_value_destroy(num);
    tazu_json_value_destroy(nullptr);
}

TEST_F(JsonValue, ArrayIndexing) {
    tazu_json_value *arr = tazu_json_value_new_from_string(alloc(), cur("[10, 20, 30]"));
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(tazu_json_get_array_size(arr), 3u);
    // Index 3 is one past the last of three elements.
    EXPECT_EQ(tazu_json_get_array_element(arr, 3), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    EXPECT_EQ(tazu_json_value_remove_array_element(arr, 3), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
    // Removing the middle element closes the gap: 30 moves from index 2 to index 1.
    ASSERT_EQ(tazu_json_value_remove_array_element(arr, 1), 0);
    EXPECT_EQ(print(arr), "[10,30]");
    tazu_json_value_destroy(arr);
}

// The key is recorded before the count is tested, so the second key is still collected. Returning
// 0 with the flag cleared means an early stop, not a failure.
int stopOnSecond(const tazu_byte_cursor *key, const tazu_json_value *, bool *cont, void *user) {
    auto *keys = static_cast<std::vector<std::string> *>(user);
    keys->push_back(str(*key));
    if (keys->size() == 2) {
        *cont = false;
    }
    return 0;
}

// A non-zero result reports failure, which the iterator turns into -1.
int failOnFirst(size_t, const tazu_json_value *, bool *, void *) {
    return 1;
}

TEST_F(JsonValue, IterationStopsOnFlagOrFailure) {
    tazu_json_value *obj = tazu_json_value_new_from_string(alloc(), cur(R"({"a":1,"b":2,"c":3})"));
    ASSERT_NE(obj, nullptr);
    std::vector<std::string> keys;
    // Stopping through the flag still counts as success, and "c" is never visited.
    EXPECT_EQ(tazu_json_const_iterate_object(obj, stopOnSecond, &keys), 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    tazu_json_value *arr = tazu_json_value_new_from_string(alloc(), cur("[1,2]"));
    EXPECT_EQ(tazu_json_const_iterate_array(arr, failOnFirst, nullptr), -1);
    EXPECT_EQ(tazu_json_const_iterate_array(obj, failOnFirst, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    tazu_json_value_destroy(arr);
    tazu_json_value_destroy(obj);
}

TEST_F(JsonValue, CompareAndDuplicate) {
    tazu_json_value *a = tazu_json_value_new_from_string(alloc(), cur(R"({"K":[1,{"x":null}]})"));
    tazu_json_value *b = tazu_json_value_new_from_string(alloc(), cur(R"({"k":[1,{"x":null}]})"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The last argument makes key comparison case-sensitive, so "K" and "k" differ here and match
    // in the next check.
    EXPECT_FALSE(tazu_json_value_compare(a, b, true));
    EXPECT_TRUE(tazu_json_value_compare(a, b, false));
    tazu_json_value *c = tazu_json_value_duplicate(a);
    EXPECT_TRUE(tazu_json_value_compare(a, c, true));
    // The copy must be a separate tree, because it is destroyed after the original.
    EXPECT_NE(a, c);
    tazu_json_value_destroy(a);
    tazu_json_value_destroy(b);
    tazu_json_value_destroy(c);
}

TEST_F(JsonValue, RejectsMalformedDocuments) {
    // Covers unclosed containers, text with no value, a cut-off literal, a missing colon, text
    // after the document and a trailing comma.
    const char *cases[] = {
        R"({"a":1)",
        R"([1,2)",
        "",
        "   ",
        "nul",
        R"({"a" 1})",
        "[1] x",
        "{} {}",
        "[1,]",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tazu_json_value_new_from_string(alloc(), cur(text)), nullptr);
    }
    // A NUL inside the text ends nothing: what follows it is still part of the document.
    std::string withNul("[1]\0[2]", 7);
    // The explicit length of 7 keeps the NUL and the second array. Without it the string would end
    // after "[1]", which is valid.
    EXPECT_EQ(tazu_json_value_new_from_string(alloc(), cur(withNul)), nullptr);
}

// Found by the fuzzer: cJSON took the control byte 0x02 for white space and read the digits as infinity.
TEST_F(JsonValue, ControlBytesAreNeitherWhiteSpaceNorStringContent) {
    // The first byte is a literal of its own because a hex escape swallows the hex digits that
    // follow it, and 5 and E are both hex digits. The exponent of 41 fives is far beyond the range
    // of a double.
    const std::string fuzzed = "\x02" + std::string("555555E") + std::string(41, '5') + "\x02";
    EXPECT_EQ(tazu_json_value_new_from_string(alloc(), cur(fuzzed)), nullptr);
    const char *cases[] = {"\x01[1]", "[1]\x1f", "[\"a\x01b\"]", "{\"k\":\x0b1}"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tazu_json_value_new_from_string(alloc(), cur(text)), nullptr);
        // The text is placed between single quotes for the shell, so a case must not contain one.
        // Python exits with a non-zero status when json.loads raises.
        std::string cmd =
            std::string(QUORVEL_PYTHON " -c 'import json,sys; json.loads(sys.argv[1])' '") + text + "' 2>/dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0);
    }
    // Tab, carriage return and line feed are the control bytes JSON does allow between tokens; the
    // compact print drops them.
    tazu_json_value *v = tazu_json_value_new_from_string(alloc(), cur("\t[1,\r\n2]\n"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(print(v), "[1,2]");
    tazu_json_value_destroy(v);
}

// Random documents written by Python's json; ours must read the same values. Python compares the original with
// our compact re-print, so both parsers and our printer are checked against the reference.
TEST_F(JsonValue, DocumentsAgreeWithPythonJson) {
    // mkdtemp replaces the six X characters in place, so this must be a writable array.
    char dirTemplate[] = "/tmp/tazu-json-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    std::string generator = dir + "/gen.py";
    std::string docs = dir + "/docs.txt";
    std::string ours = dir + "/ours.txt";
    {
        // The inner scope closes the stream, which writes the script out before Python runs it.
        std::ofstream g(generator);
        g << R"PY(import json, random, sys
random.seed(7)
def value(depth):
    k = random.randrange(8 if depth < 4 else 5)
    if k == 0: return None
    if k == 1: return random.choice([True, False])
    if k == 2: return random.randrange(-2**53, 2**53)
    if k == 3: return random.uniform(-1e6, 1e6) * random.choice([1, 1e-9, 1e12])
    if k == 4:
        alphabet = 'abcXYZ 09"\\/\b\f\n\r\t\u00e9\u20ac\U0001F600\u0001'
        return ''.join(random.choice(alphabet) for _ in range(random.randrange(12)))
    if k in (5, 6):
        return [value(depth + 1) for _ in range(random.randrange(5))]
    return {('k%d' % i) + random.choice(['', 'x', '\u00e9']): value(depth + 1) for i in range(random.randrange(5))}
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    for _ in range(300):
        f.write(json.dumps(value(0), ensure_ascii=random.choice([True, False])) + '\n')
)PY";
    }
    ASSERT_EQ(std::system((QUORVEL_PYTHON " " + generator + " " + docs).c_str()), 0);

    std::ifstream in(docs);
    std::ofstream out(ours);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        tazu_json_value *v = tazu_json_value_new_from_string(alloc(), cur(line));
        ASSERT_NE(v, nullptr) << line;
        // One output line per input line, since the checker pairs the two files by position.
        out << print(v) << '\n';
        tazu_json_value_destroy(v);
        ++count;
    }
    // Closing flushes the last lines before the checker reads the file.
    out.close();
    // The checker's zip stops at the shorter file, so the number of documents is verified here.
    EXPECT_EQ(count, 300);

    std::string checker = dir + "/check.py";
    {
        std::ofstream c(checker);
        // Booleans are compared first because Python treats True as equal to 1. Numbers may differ
        // by a relative 1e-15, which allows for rounding in the printed decimals, and 3 matches
        // 3.0. Objects compare by key, whatever their order.
        c << R"PY(import json, math, sys
def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool): return a is b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or math.isclose(a, b, rel_tol=1e-15)
    if isinstance(a, list): return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict): return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b
bad = 0
for n, (x, y) in enumerate(zip(open(sys.argv[1], encoding='utf-8'), open(sys.argv[2], encoding='utf-8'))):
    if not same(json.loads(x), json.loads(y)):
        bad += 1
        print('line', n, x.strip(), '!=', y.strip())
sys.exit(1 if bad else 0)
)PY";
    }
    EXPECT_EQ(std::system((QUORVEL_PYTHON " " + checker + " " + docs + " " + ours).c_str()), 0);
    std::system(("rm -rf " + dir).c_str());
}

// Documents Python rejects that we reject too.
TEST_F(JsonValue, InvalidDocumentsRejectedLikePython) {
    const char *cases[] = {"[1,]", "{\"a\":}", "[\"\\x\"]", "tru", "[1 2]", "{1:2}", "[\"\\ud800\"]x"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tazu_json_value_new_from_string(alloc(), cur(text)), nullptr);
        // Single quotes also make the shell pass the backslashes through unchanged, so Python sees
        // the same bytes as our parser.
        std::string cmd =
            std::string(QUORVEL_PYTHON " -c 'import json,sys; json.loads(sys.argv[1])' '") + text + "' 2>/dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0);
    }
}

} // namespace
