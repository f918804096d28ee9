/*
 * Tests for the profile reader of the sdkutils library: text goes in as a buffer or a file, and
 * the checks look at sections, properties, refusal messages, log output and released memory. Most
 * tests are tables of rows, with parse() building a collection and value() or property() looking
 * inside it. One test compares the results with Python's configparser, and others cover size
 * ceilings, merging of config with credentials, and path lookup. The pointers that lookups return
 * belong to the collection, so a test keeps its collection alive while it reads them.
 */
#include <tazu/sdkutils/sdkutils.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <tazu/common/error.h>
#include <tazu/common/json.h>
#include <tazu/common/string.h>

#include "sdkutils_test_support.h"

#include <platform/testing/Python.h>
#include <platform/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace sdkutilstest;

namespace {

// The library is initialised before a test body and cleaned up after it. Collections and strings
// held as locals are destroyed when the body returns, which is before TearDown, so they are
// released while the library is still up.
class Profile : public ::testing::Test {
protected:
    void SetUp() override { tazu_sdkutils_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_sdkutils_library_clean_up(); }
};

// unique_ptr does not call its deleter on a null pointer, so a refused parse can be held in a
// Collection like a successful one.
struct CollectionDeleter {
    void operator()(tazu_profile_collection *c) const { tazu_profile_collection_release(c); }
};
using Collection = std::unique_ptr<tazu_profile_collection, CollectionDeleter>;
using String = std::unique_ptr<tazu_string, StringDeleter>;

// The buffer is built over the caller's bytes and is not released here, so text has to stay valid
// for the length of the call. The size comes from the view, not from a terminator, so a
// std::string with a NUL inside reaches the parser whole.
Collection parse(std::string_view text, tazu_profile_source_type source) {
    tazu_byte_buf buf = tazu_byte_buf_from_array(text.data(), text.size());
    return Collection(tazu_profile_collection_new_from_buffer(tazu_default_allocator(), &buf, source));
}

// Builds the library string that lookups take as a key. Used as make(x).get() inside a call, the
// temporary lives until the end of that full expression, long enough for the lookup but not for
// keeping the pointer.
String make(std::string_view text) {
    return String(tazu_string_new_from_array(
        tazu_default_allocator(), reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

// Finds the section by type and name, then the property in it. A missing section and a missing
// property both give nullptr, so a caller that must tell them apart has to look the section up
// itself.
const tazu_profile_property *property(
    const tazu_profile_collection *c, tazu_profile_section_type type, std::string_view section, std::string_view name) {
    const tazu_profile *profile = tazu_profile_collection_get_section(c, type, make(section).get());
    return profile == nullptr ? nullptr : tazu_profile_get_property(profile, make(name).get());
}

// Keeps an absent property apart from an empty one: after "d =" the result is an empty string,
// while a name that was dropped gives nullopt.
std::optional<std::string> value(
    const tazu_profile_collection *c, tazu_profile_section_type type, std::string_view section, std::string_view name) {
    const tazu_profile_property *p = property(c, type, section, name);
    if (p == nullptr)
        return std::nullopt;
    return str(tazu_profile_property_get_value(p));
}

constexpr auto P = TAZU_PROFILE_SECTION_TYPE_PROFILE;
constexpr auto SSO = TAZU_PROFILE_SECTION_TYPE_SSO_SESSION;
constexpr auto SVC = TAZU_PROFILE_SECTION_TYPE_SERVICES;
constexpr auto CONFIG = TAZU_PROFILE_SOURCE_CONFIG;
constexpr auto CREDENTIALS = TAZU_PROFILE_SOURCE_CREDENTIALS;

struct Want {
    tazu_profile_section_type type;
    const char *section;
    const char *name;
    std::optional<std::string> value; // nullopt: the property must be absent
};

// One input and its expected outcome. profiles counts sections of type P only, so a text with one
// sso-session, one services and one profile section expects 1. When parses is false the loop stops
// at the error code and looks at neither profiles nor wants.
struct ParseCase {
    const char *name;
    tazu_profile_source_type source;
    const char *text;
    bool parses;
    size_t profiles;
    std::vector<Want> wants;
};

TEST_F(Profile, ParsesAndRefusesAsTheFileRulesSay) {
    // The rows separate three outcomes. A fatal line, such as "[foo" or "a = 1" before any
    // section, yields no collection. A recoverable one, such as "[foo bar]" or "bad key = x",
    // loses only that section or property, and what follows is still read. The rest is accepted.
    // An indented line is trimmed and joined to the value with a newline, so "limits =" followed
    // by "  max = 20" and "  min=1" reads "\nmax = 20\nmin=1". It needs an "=" only if the
    // property's own value is empty: "  second" after "a = first" is fine, "  max 20" after
    // "limits =" is fatal.
    const ParseCase cases[] = {
        {"empty", CONFIG, "", true, 0, {}},
        {"unprefixed then prefixed default",
         CONFIG,
         "[default]\na = 1\n[profile default]\nb = 2\n",
         true,
         1,
         {{P, "default", "a", std::nullopt}, {P, "default", "b", "2"}}},
        {"prefixed default wins over a later unprefixed one",
         CONFIG,
         "[profile default]\nb = 2\n[default]\na = 1\n",
         true,
         1,
         {{P, "default", "a", std::nullopt}, {P, "default", "b", "2"}}},
        {"keyword refused in credentials",
         CREDENTIALS,
         "[profile foo]\na = 1\n[bar]\nb = 2\n",
         true,
         1,
         {{P, "foo", "a", std::nullopt}, {P, "bar", "b", "2"}}},
        {"non-default without keyword refused in config", CONFIG, "[foo]\na = 1\n", true, 0, {}},
        {"sso-session and services sections",
         CONFIG,
         "[sso-session my-sso]\nsso_region = r1\n[services dev]\nkey = v\n[profile p]\nx = y\n",
         true,
         1,
         {{SSO, "my-sso", "sso_region", "r1"}, {SVC, "dev", "key", "v"}, {P, "p", "x", "y"}}},
        {"keyword glued to the name is a name (credentials)",
         CREDENTIALS,
         "[profilefoo]\na = 1\n",
         true,
         1,
         {{P, "profilefoo", "a", "1"}}},
        {"keyword glued to the name is refused (config)", CONFIG, "[profilefoo]\na = 1\n", true, 0, {}},
        {"missing bracket is fatal", CREDENTIALS, "[foo\na = 1\n", false, 0, {}},
        {"characters before the bracket are recoverable",
         CREDENTIALS,
         "[foo bar]\na = 1\n[ok]\nb = 2\n",
         true,
         1,
         {{P, "ok", "b", "2"}}},
        {"property before any profile is fatal", CREDENTIALS, "a = 1\n[foo]\n", false, 0, {}},
        {"property without assignment is fatal", CREDENTIALS, "[foo]\nkey\n", false, 0, {}},
        {"property name with a space is recoverable",
         CREDENTIALS,
         "[foo]\nbad key = x\ngood = y\n",
         true,
         1,
         {{P, "foo", "bad key", std::nullopt}, {P, "foo", "good", "y"}}},
        {"line starting with = is fatal", CREDENTIALS, "[foo]\n= x\n", false, 0, {}},
        {"sub-properties of an empty-valued property",
         CONFIG,
         "[default]\nlimits =\n  max = 20\n  min=1\n",
         true,
         1,
         {{P, "default", "limits", "\nmax = 20\nmin=1"}}},
        {"bad sub-property key is recoverable",
         CONFIG,
         "[default]\nlimits =\n  bad key = 20\n",
         true,
         1,
         {{P, "default", "limits", "\nbad key = 20"}}},
        {"sub-property without assignment is fatal", CONFIG, "[default]\nlimits =\n  max 20\n", false, 0, {}},
        {"sub-property starting with = is fatal", CONFIG, "[default]\nlimits =\n  = 20\n", false, 0, {}},
        {"continuation of a valued property",
         CONFIG,
         "[default]\na = first\n  second\n",
         true,
         1,
         {{P, "default", "a", "first\nsecond"}}},
        {"continuation outside a property is fatal", CONFIG, "[default]\n  stray\n", false, 0, {}},
        {"repeated property keeps the last value, CRLF like LF",
         CREDENTIALS,
         "[foo]\r\na = 1\r\na = 2\r\n",
         true,
         1,
         {{P, "foo", "a", "2"}}},
        {"comments and inline comments",
         CREDENTIALS,
         "# top\n; also\n[foo] # trailing\na = b#c\nd = e #f\ng = h;i\nj = k ;l\n",
         true,
         1,
         {{P, "foo", "a", "b#c"}, {P, "foo", "d", "e"}, {P, "foo", "g", "h;i"}, {P, "foo", "j", "k"}}},
        {"a second = belongs to the value, an empty value stays empty",
         CREDENTIALS,
         "[foo]\na = b=c\nd =\n",
         true,
         1,
         {{P, "foo", "a", "b=c"}, {P, "foo", "d", ""}}},
        {"a repeated section adds to the first",
         CREDENTIALS,
         "[foo]\na = 1\n[foo]\nb = 2\n",
         true,
         1,
         {{P, "foo", "a", "1"}, {P, "foo", "b", "2"}}},
        {"properties after a refused declaration are dropped",
         CONFIG,
         "[profile ok]\na = 1\n[bad]\nb = 2\n",
         true,
         1,
         {{P, "ok", "a", "1"}, {P, "ok", "b", std::nullopt}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Collection collection = parse(c.text, c.source);
        // Has to be an ASSERT: the lines below would otherwise pass a null collection to the
        // library when a row that should parse does not.
        ASSERT_EQ(collection != nullptr, c.parses);
        if (!c.parses) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SDKUTILS_PARSE_FATAL);
            continue;
        }
        EXPECT_EQ(tazu_profile_collection_get_profile_count(collection.get()), c.profiles);
        // A want without a value checks that something was dropped. With "[default]" and "[profile
        // default]" in one config, in either order, b must read "2" and a must be absent, so the
        // two sections are not blended.
        for (const auto &want : c.wants) {
            SCOPED_TRACE(want.name);
            EXPECT_EQ(value(collection.get(), want.type, want.section, want.name), want.value);
        }
    }
}

// Looks at sub-properties through their own accessors instead of the joined text. max is written
// twice, 20 and then 30, which must count as one entry holding the later value: two sub-properties
// in all, max and min.
TEST_F(Profile, SubPropertiesAndPrefixesAreKept) {
    Collection c = parse("[profile default]\nlimits =\n  max = 20\n  max = 30\n  min = 1\n", CONFIG);
    ASSERT_NE(c, nullptr);
    const tazu_profile *profile = tazu_profile_collection_get_profile(c.get(), make("default").get());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(tazu_profile_has_profile_prefix(profile));
    const tazu_profile_property *limits = tazu_profile_get_property(profile, make("limits").get());
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(tazu_profile_property_get_sub_property_count(limits), 2u);
    EXPECT_EQ(str(tazu_profile_property_get_sub_property(limits, make("max").get())), "30");
    EXPECT_EQ(str(tazu_profile_property_get_sub_property(limits, make("min").get())), "1");
    // An unknown sub-property name gives nullptr, the same answer that a missing property gives.
    EXPECT_EQ(tazu_profile_property_get_sub_property(limits, make("other").get()), nullptr);
}

// Python's configparser with the same lexical rules, on files where both readers agree: every section and value it
// reads must be ours, and we hold nothing more.
constexpr const char *kConfigParserScript = R"PY(
import configparser, json, sys
parser = configparser.ConfigParser(delimiters=('=',), comment_prefixes=('#', ';'), inline_comment_prefixes=('#', ';'),
                                   interpolation=None, strict=False, default_section='\x00none')
parser.optionxform = str
parser.read(sys.argv[1], encoding='utf-8')
print(json.dumps({name: dict(parser[name]) for name in parser.sections()}))
)PY";

struct SectionName {
    tazu_profile_section_type type;
    std::string name;
};

// Turns a section name as configparser reports it into the type and bare name that our lookup
// needs. In a config file "profile dev" becomes P and "dev", while "default" has no keyword and
// passes through as a profile. In credentials the keywords have no meaning, so the name is kept as
// written.
SectionName splitSectionName(const std::string &written, tazu_profile_source_type source) {
    // The keywords include their trailing space, so a name that merely begins with the same
    // letters, like "profilefoo", is not split. The first element spells out std::pair because the
    // type of the list is deduced from it.
    for (const auto &[keyword, type] : {std::pair{"profile ", P}, {"sso-session ", SSO}, {"services ", SVC}}) {
        std::string prefix = keyword;
        if (source == CONFIG && written.rfind(prefix, 0) == 0)
            return {type, written.substr(prefix.size())};
    }
    return {P, written};
}

// The script's settings bring configparser to our rules: strict=False lets sections and keys
// repeat, optionxform=str keeps the case of keys, interpolation=None leaves "%" alone, and the odd
// default_section stops a section from lending its values to the others.
TEST_F(Profile, ReadsWhatConfigparserReads) {
    struct FileCase {
        const char *name;
        tazu_profile_source_type source;
        const char *text;
    };
    // Only texts that both readers accept belong here. A config section such as "[foo]", which we
    // refuse for lack of a keyword, would be kept by configparser and make the comparison fail.
    const FileCase files[] = {
        {"credentials",
         CREDENTIALS,
         "[default]\ntazu_access_key_id = AKIDEXAMPLE\ntazu_secret_access_key = wJxsh/F5DULJL+bGhHhnOY\n\n"
         "[other-1]\nregion=eu-west-1\nkey_with_equals = a=b=c\n# comment\n; comment\noutput = json # inline\n"},
        {"config",
         CONFIG,
         "[default]\nregion = us-east-1\n[profile dev]\nrole_arn = zerna:tazu:iam::123:role/dev\n"
         "source_profile = default\n[sso-session corp]\nsso_start_url = https://corp.example/start\n"
         "[services local]\nlimits =\n  max_attempts = 5\n  mode = standard\n"},
        {"crlf, repeats and empty values",
         CREDENTIALS,
         "[a]\r\nx = 1\r\nx = 2\r\nempty =\r\n[b]\r\ny = tab\tinside\r\n[a]\r\nz = 3\r\n"},
        {"values with comment characters inside",
         CREDENTIALS,
         "[p]\nurl = http://h/#frag\nsemi = a;b\nspaced = a b  c\n"},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        auto python = testsupport::runPython(kConfigParserScript, file.text);
        ASSERT_EQ(python.status, 0) << python.out;
        Collection collection = parse(file.text, file.source);
        ASSERT_NE(collection, nullptr);

        // The script prints {"section": {"key": "value"}}; read it back with the runtime's own JSON reader.
        tazu_json_value *root = tazu_json_value_new_from_string(tazu_default_allocator(), cursor(python.out));
        ASSERT_NE(root, nullptr) << python.out;
        // Sections seen in the JSON, indexed by section type. The initialiser and the index both
        // rely on the type values running from 0 up to TAZU_PROFILE_SECTION_TYPE_COUNT.
        size_t sections[TAZU_PROFILE_SECTION_TYPE_COUNT] = {0, 0, 0};
        // The callbacks are lambdas without captures, because they are passed as plain functions
        // with a void pointer. Whatever they need travels through this struct, which lives on the
        // stack for the whole iteration.
        struct Walk {
            const tazu_profile_collection *collection;
            tazu_profile_source_type source;
            size_t *sections;
        } walk{collection.get(), file.source, sections};
        auto onSection = [](const tazu_byte_cursor *key, const tazu_json_value *members, bool *, void *ud) -> int {
            auto *w = static_cast<Walk *>(ud);
            SectionName name = splitSectionName(str(*key), w->source);
            SCOPED_TRACE(name.name);
            // Counted before the lookup, so a section that we failed to read still appears in the
            // expected total.
            ++w->sections[name.type];
            const tazu_profile *profile =
                tazu_profile_collection_get_section(w->collection, name.type, make(name.name).get());
            // ASSERT_NE cannot be used here, since it returns without a value and the lambda
            // returns int. The check is therefore an EXPECT followed by an explicit return.
            EXPECT_NE(profile, nullptr);
            if (profile == nullptr)
                return 0;
            size_t count = 0;
            struct Inner {
                const tazu_profile *profile;
                size_t *count;
            } inner{profile, &count};
            auto onValue = [](const tazu_byte_cursor *k, const tazu_json_value *v, bool *, void *ud2) -> int {
                auto *in = static_cast<Inner *>(ud2);
                ++*in->count;
                tazu_byte_cursor text{};
                tazu_json_value_get_string(v, &text);
                const tazu_profile_property *p = tazu_profile_get_property(in->profile, make(str(*k)).get());
                EXPECT_NE(p, nullptr) << str(*k);
                if (p != nullptr) {
                    EXPECT_EQ(str(tazu_profile_property_get_value(p)), str(text)) << str(*k);
                }
                return 0;
            };
            tazu_json_const_iterate_object(members, onValue, &inner);
            // The inner walk proves that configparser's keys are ours; the equal count proves that
            // we hold no others. In the CRLF file, section "a" appears twice and must end with
            // three properties: x, empty and z.
            EXPECT_EQ(tazu_profile_get_property_count(profile), count);
            return 0;
        };
        tazu_json_const_iterate_object(root, onSection, &walk);
        // Freed only once the walk is over, because the callbacks read keys and values out of this
        // tree.
        tazu_json_value_destroy(root);
        // Catches sections that we hold and configparser does not report, which the walk over its
        // output could not notice. Types that a file does not use are compared too, with an
        // expected count of 0.
        for (int type = 0; type < TAZU_PROFILE_SECTION_TYPE_COUNT; ++type) {
            EXPECT_EQ(
                tazu_profile_collection_get_section_count(
                    collection.get(), static_cast<tazu_profile_section_type>(type)),
                sections[type]);
        }
    }
}

// A value must read as it was written: a NUL would cut it where C reads it, other controls hide in logs. Such a line,
// or a value past the ceiling, refuses the whole input, naming the source and the line.
TEST_F(Profile, RefusesControlCharactersAndOverlongValuesNamingTheLine) {
    const std::string atCeiling(TAZU_PROFILE_VALUE_SIZE_CEILING, 'v');
    struct Case {
        const char *name;
        // A std::string and not a char pointer, because one row contains a NUL and a pointer would
        // end the text there. That row appends '\0' as a char for the same reason.
        std::string text;
        const char *refusal; // nullptr: parses, and "a" of [default] reads |value|
        std::string value;
    };
    const Case cases[] = {
        {"a NUL inside a region",
         std::string("[default]\nregion = us-") + '\0' + "west-2\n",
         "<None>: line 2 holds a control character",
         ""},
        {"an escape sequence", "[default]\na = \x1b[31mred\n", "<None>: line 2 holds a control character", ""},
        {"a DEL", "[default]\na = b\x7f\n", "<None>: line 2 holds a control character", ""},
        {"a carriage return inside a line", "[default]\na = b\rc\n", "<None>: line 2 holds a control character", ""},
        {"a sub-property", "[default]\nlimits =\n  max = 2\x01\n", "<None>: line 3 holds a control character", ""},
        {"a declaration", "[default\x01]\na = b\n", "<None>: line 1 holds a control character", ""},
        {"a value past the ceiling",
         "[default]\na = " + atCeiling + "v\n",
         "<None>: line 2 makes a value longer than 65536 bytes",
         ""},
        {"a continuation past the ceiling",
         "[default]\na = " + atCeiling.substr(1) + "\n  v\n",
         "<None>: line 3 makes a value longer than 65536 bytes",
         ""},
        {"CRLF line ends", "[default]\r\na = b\r\n", nullptr, "b"},
        {"a tab inside a value", "[default]\na = b\tc\n", nullptr, "b\tc"},
        {"a control character in a comment", "# \x01\n[default]\na = b\n", nullptr, "b"},
        {"a value at the ceiling", "[default]\na = " + atCeiling + "\n", nullptr, atCeiling},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Collection collection = parse(c.text, CREDENTIALS);
        if (c.refusal != nullptr) {
            EXPECT_EQ(collection, nullptr);
            // A different code from the fatal syntax errors, so a caller can tell a refused value
            // from a malformed file. The message names the source as "<None>" because the text
            // came from a buffer and has no path.
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SDKUTILS_PROFILE_INVALID_VALUE);
            EXPECT_STREQ(tazu_profile_last_refusal(), c.refusal);
            continue;
        }
        ASSERT_NE(collection, nullptr);
        // The row before the first accepted one leaves a refusal message behind, so this also
        // shows that a successful parse clears it.
        EXPECT_STREQ(tazu_profile_last_refusal(), "");
        EXPECT_EQ(value(collection.get(), P, "default", "a"), c.value);
    }
}

// A file past the ceiling is refused before it is read; one that has no length ahead (a device) is read up to the
// ceiling and no further.
TEST_F(Profile, FilesPastTheSizeCeilingAreRefused) {
    testsupport::TempFolder folder;
    // Makes a file of an exact size without writing its content. The "#" is written and the
    // temporary stream closed before the resize, which fills the rest with zero bytes. With no
    // newline in it, the file is one long comment, so its NULs are not refused as control
    // characters.
    auto sparse = [&](const char *name, std::size_t size) {
        const std::filesystem::path path = folder.path() / name;
        std::ofstream(path) << "#";
        std::filesystem::resize_file(path, size);
        return make(path.string());
    };
    String atCeiling = sparse("at", TAZU_PROFILE_FILE_SIZE_CEILING);
    Collection read(tazu_profile_collection_new_from_file(tazu_default_allocator(), atCeiling.get(), CONFIG));
    ASSERT_NE(read, nullptr) << "a comment line of the ceiling's length";
    EXPECT_EQ(tazu_profile_collection_get_profile_count(read.get()), 0u);

    String past = sparse("past", TAZU_PROFILE_FILE_SIZE_CEILING + 1);
    String device = make("/dev/zero");
    // Both paths must end in the same error and message, although the regular file has a size to
    // check beforehand and the device does not. The message starts with the path here, unlike the
    // refusals of buffers.
    for (const tazu_string *path : {past.get(), device.get()}) {
        SCOPED_TRACE(str(path));
        EXPECT_EQ(tazu_profile_collection_new_from_file(tazu_default_allocator(), path, CONFIG), nullptr);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SDKUTILS_PROFILE_FILE_TOO_LARGE);
        EXPECT_EQ(std::string(tazu_profile_last_refusal()), str(path) + ": larger than 16777216 bytes");
    }
}

// Profiles of many properties merge whole: each table of the merge is made large enough before it is filled.
TEST_F(Profile, MergesProfilesOfManyPropertiesWhole) {
    std::string config = "[default]\n";
    std::string credentials = "[default]\n";
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        config += "k" + std::to_string(i) + " = c" + std::to_string(i) + "\n";
        if (i % 10 == 0) {
            credentials += "k" + std::to_string(i) + " = r" + std::to_string(i) + "\n";
        }
    }
    credentials += "only = here\n";
    Collection c = parse(config, CONFIG);
    Collection r = parse(credentials, CREDENTIALS);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(r, nullptr);
    Collection merged(tazu_profile_collection_new_from_merge(tazu_default_allocator(), c.get(), r.get()));
    ASSERT_NE(merged, nullptr);
    const tazu_profile *profile = tazu_profile_collection_get_profile(merged.get(), make("default").get());
    ASSERT_NE(profile, nullptr);
    // Overridden keys must not be counted twice: 20000 from the config plus "only" makes 20001,
    // not 22001.
    EXPECT_EQ(tazu_profile_get_property_count(profile), static_cast<size_t>(kCount + 1));
    // A step of 997 samples 21 keys across the whole range. Three of them, 0, 9970 and 19940, are
    // multiples of 10 and must carry the "r" value; the others must still carry the "c" value from
    // the config.
    for (int i = 0; i < kCount; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(
            value(merged.get(), P, "default", "k" + std::to_string(i)), (i % 10 == 0 ? "r" : "c") + std::to_string(i));
    }
    EXPECT_EQ(value(merged.get(), P, "default", "only"), "here");
}

TEST_F(Profile, MergeLetsCredentialsWinAndLogsNoValue) {
    // Created before the parses so that it captures what they log as well as what the merge logs.
    CapturingLogger logger;
    Collection config = parse(
        "[default]\nregion = us-east-1\ntazu_secret_access_key = config-secret-1\n"
        "[profile dev]\nlimits =\n  max = 3\n",
        CONFIG);
    Collection credentials =
        parse("[default]\ntazu_secret_access_key = credentials-secret-2\n[dev]\nlimits =\n  max = 4\n", CREDENTIALS);
    ASSERT_NE(config, nullptr);
    ASSERT_NE(credentials, nullptr);
    Collection merged(
        tazu_profile_collection_new_from_merge(tazu_default_allocator(), config.get(), credentials.get()));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(tazu_profile_collection_get_source(merged.get()), TAZU_PROFILE_SOURCE_NONE);
    EXPECT_EQ(value(merged.get(), P, "default", "tazu_secret_access_key"), "credentials-secret-2");
    EXPECT_EQ(value(merged.get(), P, "default", "region"), "us-east-1");
    // "[profile dev]" in the config and "[dev]" in the credentials are the same profile after
    // parsing, so their limits meet in the merge and max must be 4, not 3.
    const tazu_profile_property *limits = property(merged.get(), P, "dev", "limits");
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(str(tazu_profile_property_get_sub_property(limits, make("max").get())), "4");
    // The merge owns copies: the inputs may go first.
    config.reset();
    credentials.reset();
    EXPECT_EQ(value(merged.get(), P, "default", "tazu_secret_access_key"), "credentials-secret-2");

    std::string log = logger.joined();
    // The key's name has to appear, which also proves that the logger captured something; without
    // that the two searches below would pass on an empty log. They look for "secret-1" and
    // "secret-2" with a hyphen, which the name, written with underscores, cannot match.
    EXPECT_NE(log.find("tazu_secret_access_key"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-1"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-2"), std::string::npos) << log;

    // Merging two null inputs is allowed and gives an empty collection, not a failure.
    Collection alone(tazu_profile_collection_new_from_merge(tazu_default_allocator(), nullptr, nullptr));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(tazu_profile_collection_get_profile_count(alone.get()), 0u);
}

TEST_F(Profile, ParsingLogsNeitherSecretsNorValues) {
    CapturingLogger logger;
    // The three values share the prefix "log-", so one search covers them. The third sits on a
    // line whose key is invalid: the parser reports that line, and the report must not quote the
    // value.
    Collection c = parse(
        "[default]\ntazu_secret_access_key = log-secret-3\ntazu_session_token = log-token-4\n"
        "bad key = log-secret-5\n[x y]\n",
        CREDENTIALS);
    ASSERT_NE(c, nullptr);
    std::string log = logger.joined();
    EXPECT_NE(log.find("Property definition does not begin with a valid identifier"), std::string::npos) << log;
    EXPECT_EQ(log.find("log-"), std::string::npos) << log;
}

// Uses raw pointers because both collections must be gone before the memory is inspected. The
// input text is a std::string outside the keeping allocator, so its own copy of the secret does
// not disturb the search.
TEST_F(Profile, ValuesAreWipedWhenReleased) {
    KeepingAllocator keeping;
    std::string text = "[default]\ntazu_secret_access_key = wipe-me-secret-6\n";
    tazu_byte_buf buf = tazu_byte_buf_from_array(text.data(), text.size());
    tazu_profile_collection *c = tazu_profile_collection_new_from_buffer(keeping.get(), &buf, CREDENTIALS);
    ASSERT_NE(c, nullptr);
    // Merging with nothing still copies the secret, so there are two copies to wipe, one in each
    // collection.
    tazu_profile_collection *merged = tazu_profile_collection_new_from_merge(keeping.get(), c, nullptr);
    tazu_profile_collection_release(c);
    tazu_profile_collection_release(merged);
    // Blocks that were still live would not be among the released memory, so this has to hold for
    // the next check to mean anything.
    EXPECT_EQ(keeping.liveBlocks(), 0u);
    EXPECT_FALSE(keeping.releasedMemoryHolds("wipe-me-secret-6"));
}

TEST_F(Profile, ReadsFilesAndResolvesPathsFromHomeAndEnvironment) {
    testsupport::TempHome home;
    ::unsetenv("TAZU_CONFIG_FILE");
    ::unsetenv("TAZU_SHARED_CREDENTIALS_FILE");
    ::unsetenv("TAZU_PROFILE");
    const std::string root = home.root().string();
    struct PathCase {
        const char *name;
        const char *variable; // set to |variable_value| first, or nullptr
        const char *variable_value;
        std::optional<std::string> override_path;
        bool credentials;
        std::string want;
    };
    // The order of choice is the override, then the environment variable, then the default below
    // the home folder. Only a leading "~/" is expanded: "~/cfg/x" lands under the home root, while
    // "~other/x" stays as it is. The override row also shows that backslashes become the local
    // separator, "a\b" giving "a/b".
    const PathCase cases[] = {
        {"default credentials", nullptr, nullptr, std::nullopt, true, root + "/.tazu/credentials"},
        {"default config", nullptr, nullptr, std::nullopt, false, root + "/.tazu/config"},
        {"environment", "TAZU_CONFIG_FILE", "~/cfg/x", std::nullopt, false, root + "/cfg/x"},
        {"override wins over the environment",
         "TAZU_SHARED_CREDENTIALS_FILE",
         "/env/creds",
         std::string("a\\b"),
         true,
         "a/b"},
        {"~name is not expanded", "TAZU_CONFIG_FILE", "~other/x", std::nullopt, false, "~other/x"},
        {"absolute stays absolute", "TAZU_CONFIG_FILE", "/etc/tazu", std::nullopt, false, "/etc/tazu"},
    };
    // Both variables are cleared at the start of a row, so one set by an earlier row cannot decide
    // a later one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::unsetenv("TAZU_CONFIG_FILE");
        ::unsetenv("TAZU_SHARED_CREDENTIALS_FILE");
        if (c.variable != nullptr)
            ::setenv(c.variable, c.variable_value, 1);
        tazu_byte_cursor override_cursor{};
        if (c.override_path)
            override_cursor = cursor(*c.override_path);
        // A null pointer stands for no override. The cursor is declared outside the condition so
        // that it is still alive when the path function reads it.
        const tazu_byte_cursor *override_ptr = c.override_path ? &override_cursor : nullptr;
        String path(
            c.credentials ? tazu_get_credentials_file_path(tazu_default_allocator(), override_ptr)
                          : tazu_get_config_file_path(tazu_default_allocator(), override_ptr));
        EXPECT_EQ(str(path.get()), c.want);
    }
    ::unsetenv("TAZU_CONFIG_FILE");

    String name(tazu_get_profile_name(tazu_default_allocator(), nullptr));
    EXPECT_EQ(str(name.get()), "default");
    ::setenv("TAZU_PROFILE", "work", 1);
    name.reset(tazu_get_profile_name(tazu_default_allocator(), nullptr));
    EXPECT_EQ(str(name.get()), "work");
    tazu_byte_cursor chosen = cursor("chosen");
    // TAZU_PROFILE is still "work" at this point, so the result shows that the explicit name beats
    // the environment.
    name.reset(tazu_get_profile_name(tazu_default_allocator(), &chosen));
    EXPECT_EQ(str(name.get()), "chosen");
    ::unsetenv("TAZU_PROFILE");

    std::filesystem::create_directories(home.root() / ".tazu");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is read below.
    std::ofstream(home.root() / ".tazu" / "config") << "[profile work]\nregion = eu-central-1\n";
    // No override and no variable are set by now, so this resolves to the file just written under
    // the temporary home. The path lookup and the file reader are thus tested together.
    String config_path(tazu_get_config_file_path(tazu_default_allocator(), nullptr));
    Collection from_file(tazu_profile_collection_new_from_file(tazu_default_allocator(), config_path.get(), CONFIG));
    ASSERT_NE(from_file, nullptr);
    EXPECT_EQ(value(from_file.get(), P, "work", "region"), "eu-central-1");

    // A file that does not exist gives nullptr with an error set, not an empty collection.
    String missing = make((home.root() / "absent").string());
    EXPECT_EQ(tazu_profile_collection_new_from_file(tazu_default_allocator(), missing.get(), CONFIG), nullptr);
    EXPECT_NE(tazu_last_error(), 0);
}

} // namespace
