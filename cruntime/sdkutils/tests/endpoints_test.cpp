/*
 * Checks rule-based endpoint resolution, partition lookup, region patterns and resource names
 * through the library's C interface, plus some private types. Most tests walk a table of inputs:
 * JSON text is parsed into a ruleset and partitions, an engine is built from both, a request
 * context carries the parameters, and the result is flattened into one string for comparison. A
 * second path skips the engine and evaluates a single function call against a hand-built scope.
 * Two tests take their expected results from Python instead of a table. Failures are identified by
 * the library's last error, so it has to be read before another library call can replace it.
 */
#include <tazu/sdkutils/endpoints_rule_engine.h>
#include <tazu/sdkutils/partitions.h>
#include <tazu/sdkutils/resource_name.h>
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>

#include "private/endpoints_types_impl.h"
#include "sdkutils_test_support.h"

#include <platform/testing/Python.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

using namespace sdkutilstest;

namespace {

// Initialises the library before each test and cleans it up afterwards. Locals of a test body are
// destroyed before TearDown runs, so library objects should stay local to the body: a handle kept
// in a fixture member would outlive the clean-up.
class Endpoints : public ::testing::Test {
protected:
    void SetUp() override { tazu_sdkutils_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_sdkutils_library_clean_up(); }
};

// Lets unique_ptr give back a library reference on every way out of a scope, including the early
// return of a failed ASSERT. unique_ptr skips its deleter for a null pointer, so a failed parse
// leads to no release call. The four deleters below work the same way for their own types.
struct RulesetDeleter {
    void operator()(tazu_endpoints_ruleset *r) const { tazu_endpoints_ruleset_release(r); }
};
struct PartitionsDeleter {
    void operator()(tazu_partitions_config *p) const { tazu_partitions_config_release(p); }
};
struct EngineDeleter {
    void operator()(tazu_endpoints_rule_engine *e) const { tazu_endpoints_rule_engine_release(e); }
};
struct ContextDeleter {
    void operator()(tazu_endpoints_request_context *c) const { tazu_endpoints_request_context_release(c); }
};
struct ResolvedDeleter {
    void operator()(tazu_endpoints_resolved_endpoint *r) const { tazu_endpoints_resolved_endpoint_release(r); }
};
using Ruleset = std::unique_ptr<tazu_endpoints_ruleset, RulesetDeleter>;
using Partitions = std::unique_ptr<tazu_partitions_config, PartitionsDeleter>;
using Engine = std::unique_ptr<tazu_endpoints_rule_engine, EngineDeleter>;
using Context = std::unique_ptr<tazu_endpoints_request_context, ContextDeleter>;
using Resolved = std::unique_ptr<tazu_endpoints_resolved_endpoint, ResolvedDeleter>;

// The raw string keeps its backslashes, so the JSON reader sees two before each escaped character
// and the pattern ends up with one, as in \w. The data covers several ways to a partition:
// us-east-1 is listed by name, cn-north-1 is not listed and matches the second pattern, and
// tazu-global matches neither pattern but is listed with its own dnsSuffix.
constexpr const char *kPartitions = R"JSON({
  "version": "1.1",
  "partitions": [
    {"id": "tazu", "regionRegex": "^(us|eu|ap|sa|ca|me|af)\\-\\w+\\-\\d+$",
     "outputs": {"name": "tazu", "dnsSuffix": "tazu.example", "supportsFIPS": true},
     "regions": {"us-east-1": {"description": "US East"},
                 "tazu-global": {"description": "global", "dnsSuffix": "global.tazu.example"}}},
    {"id": "tazu-cn", "regionRegex": "^cn\\-\\w+\\-\\d+$",
     "outputs": {"name": "tazu-cn", "dnsSuffix": "tazu.example.cn", "supportsFIPS": false}}
  ]
})JSON";

// Trees, assignments, getAttr, templates in the URL, properties and headers, error rules.
constexpr const char *kRuleset = R"JSON({
  "version": "1.0",
  "serviceId": "svc",
  "parameters": {
    "Region": {"type": "string", "builtIn": "SDK::Region", "documentation": "The region."},
    "UseFIPS": {"type": "boolean", "required": true, "default": false},
    "Endpoint": {"type": "string"},
    "Bucket": {"type": "string"},
    "Tags": {"type": "stringArray", "required": true, "default": ["a", "b"]}
  },
  "rules": [
    {"type": "tree", "conditions": [{"fn": "isSet", "argv": [{"ref": "Endpoint"}]}], "rules": [
      {"type": "error", "conditions": [{"fn": "booleanEquals", "argv": [{"ref": "UseFIPS"}, true]}],
       "error": "Invalid Configuration: FIPS and custom endpoint are not supported"},
      {"type": "endpoint", "conditions": [{"fn": "parseURL", "argv": [{"ref": "Endpoint"}], "assign": "url"}],
       "endpoint": {"url": "{url#scheme}://{url#authority}{url#normalizedPath}override",
                    "properties": {"path": "{url#path}"}, "headers": {}}},
      {"type": "error", "conditions": [], "error": "Invalid endpoint: {Endpoint}"}
    ]},
    {"type": "tree", "conditions": [
        {"fn": "isSet", "argv": [{"ref": "Region"}]},
        {"fn": "tazu.partition", "argv": [{"ref": "Region"}], "assign": "PartitionResult"}], "rules": [
      {"type": "endpoint", "conditions": [
          {"fn": "isSet", "argv": [{"ref": "Bucket"}]},
          {"fn": "tazu.isVirtualHostableStowaBucket", "argv": [{"ref": "Bucket"}, false]}],
       "endpoint": {"url": "https://{Bucket}.svc.{Region}.{PartitionResult#dnsSuffix}",
                    "properties": {"authSchemes": [{"name": "sigv4", "signingRegion": "{Region}", "n": 1}]},
                    "headers": {"x-bucket": ["{Bucket}", "{Tags#[0]}"]}}},
      {"type": "tree", "conditions": [{"fn": "booleanEquals", "argv": [{"ref": "UseFIPS"}, true]}], "rules": [
        {"type": "endpoint", "conditions": [{"fn": "booleanEquals", "argv": [true,
            {"fn": "getAttr", "argv": [{"ref": "PartitionResult"}, "supportsFIPS"]}]}],
         "endpoint": {"url": "https://svc-fips.{Region}.{PartitionResult#dnsSuffix}"}},
        {"type": "error", "conditions": [], "error": "FIPS is enabled but this partition does not support FIPS"}
      ]},
      {"type": "endpoint", "conditions": [
          {"fn": "substring", "argv": [{"ref": "Region"}, 0, 2, false], "assign": "prefix"},
          {"fn": "stringEquals", "argv": [{"ref": "prefix"}, "eu"]}],
       "endpoint": {"url": "https://svc.{Region}.{PartitionResult#dnsSuffix}/{prefix}",
                    "properties": {"quote": "a \"{prefix}\" b", "braces": "{{literal}}"}}},
      {"type": "endpoint", "conditions": [],
       "endpoint": {"url": "https://svc.{Region}.{PartitionResult#dnsSuffix}", "properties": {}, "headers": {}}}
    ]},
    {"type": "error", "conditions": [], "error": "Invalid Configuration: Missing Region"}
  ]
})JSON";

using ParamValue = std::variant<std::string, bool, std::vector<std::string>>;
using Params = std::map<std::string, ParamValue>;

// Turns a parameter map into a request context, choosing the add call by the type each variant
// holds. The checks are EXPECT because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns one. A failed add is therefore reported, and the context is
// still returned.
Context makeContext(const Params &params) {
    Context context(tazu_endpoints_request_context_new(tazu_default_allocator()));
    for (const auto &[name, v] : params) {
        // get_if yields null when the variant holds another type, so the chain tries string, then
        // boolean, and leaves the string array to the last branch, where std::get cannot throw.
        if (const auto *s = std::get_if<std::string>(&v)) {
            EXPECT_EQ(
                0,
                tazu_endpoints_request_context_add_string(
                    tazu_default_allocator(), context.get(), cursor(name), cursor(*s)));
        } else if (const auto *b = std::get_if<bool>(&v)) {
            EXPECT_EQ(
                0,
                tazu_endpoints_request_context_add_boolean(tazu_default_allocator(), context.get(), cursor(name), *b));
        } else {
            const auto &list = std::get<std::vector<std::string>>(v);
            // The C call wants one contiguous run of cursors with a count, so the list is first
            // converted into a vector. An empty list passes a count of 0.
            std::vector<tazu_byte_cursor> cursors;
            for (const auto &item : list)
                cursors.push_back(cursor(item));
            EXPECT_EQ(
                0,
                tazu_endpoints_request_context_add_string_array(
                    tazu_default_allocator(), context.get(), cursor(name), cursors.data(), cursors.size()));
        }
    }
    return context;
}

// "url <u> | props <p> | header n: a, b" or "error <text>" or "fail <code name>".
std::string describe(tazu_endpoints_rule_engine *engine, const Params &params) {
    Context context = makeContext(params);
    tazu_endpoints_resolved_endpoint *raw = nullptr;
    // On failure no result is wrapped, and the error name is read at once, before another library
    // call can change it.
    if (tazu_endpoints_rule_engine_resolve(engine, context.get(), &raw) != 0)
        return std::string("fail ") + tazu_error_name(tazu_last_error());
    // Takes ownership as soon as the call has succeeded. The raw pointer stays valid for the
    // getters below because this handle lives until the function returns, by which time the text
    // has been copied into the returned string.
    Resolved resolved(raw);
    tazu_byte_cursor text{};
    if (tazu_endpoints_resolved_endpoint_get_type(raw) == TAZU_ENDPOINTS_RESOLVED_ERROR) {
        EXPECT_EQ(0, tazu_endpoints_resolved_endpoint_get_error(raw, &text));
        // A result is either an error or an endpoint, and the getter of the other kind has to
        // fail. It is handed the same cursor that already holds the message and must leave it
        // untouched, since the message is read from it on the next line.
        EXPECT_EQ(-1, tazu_endpoints_resolved_endpoint_get_url(raw, &text));
        return "error " + str(text);
    }
    // The mirror check for an endpoint: asking for its error text must fail. Whatever this leaves
    // in the cursor does not matter, because the URL getter fills it next.
    EXPECT_EQ(-1, tazu_endpoints_resolved_endpoint_get_error(raw, &text));
    std::string out;
    tazu_endpoints_resolved_endpoint_get_url(raw, &text);
    out += "url " + str(text);
    tazu_endpoints_resolved_endpoint_get_properties(raw, &text);
    // Separates a rule with no properties from one with an empty object. The svc-fips rule has no
    // properties member and renders as the URL alone, while a rule with "properties": {} renders
    // with "| props {}".
    if (text.len > 0)
        out += " | props " + str(text);
    const tazu_hash_table *headers = nullptr;
    tazu_endpoints_resolved_endpoint_get_headers(raw, &headers);
    // Hash table iteration has no dependable order, so headers are gathered in a sorted map first.
    // Without it, a result with two headers could render differently from run to run.
    std::map<std::string, std::vector<std::string>> sorted;
    for (tazu_hash_iter it = tazu_hash_iter_begin(headers); !tazu_hash_iter_done(&it); tazu_hash_iter_next(&it)) {
        auto *values = static_cast<tazu_array_list *>(it.element.value);
        // operator[] creates the entry even if the list turns out to be empty, so a header without
        // values still shows up in the text as its name and a colon.
        auto &list = sorted[str(static_cast<const tazu_string *>(it.element.key))];
        for (size_t i = 0; i < tazu_array_list_length(values); ++i) {
            // The list stores string pointers, so what get_at copies into v is a pointer. The
            // string still belongs to the resolved endpoint, and its text is copied before that is
            // released.
            tazu_string *v = nullptr;
            tazu_array_list_get_at(values, &v, i);
            list.push_back(str(v));
        }
    }
    for (const auto &[name, values] : sorted) {
        out += " | header " + name + ":";
        // The first value follows a space and later ones a comma and a space: {"my-bucket", "a"}
        // under x-bucket gives " | header x-bucket: my-bucket, a".
        for (size_t i = 0; i < values.size(); ++i)
            out += (i ? ", " : " ") + values[i];
    }
    return out;
}

// Parses both documents and builds an engine from them. The local handles drop their references to
// the ruleset and the partitions on return, so the engine has to hold references of its own for as
// long as callers use it.
Engine makeEngine(const char *ruleset_json, const char *partitions_json = kPartitions) {
    Ruleset ruleset(tazu_endpoints_ruleset_new_from_string(tazu_default_allocator(), cursor(ruleset_json)));
    EXPECT_NE(ruleset, nullptr) << tazu_error_name(tazu_last_error());
    Partitions partitions(tazu_partitions_config_new_from_string(tazu_default_allocator(), cursor(partitions_json)));
    EXPECT_NE(partitions, nullptr) << tazu_error_name(tazu_last_error());
    // The EXPECTs above report a failed parse but do not stop, so this check keeps null pointers
    // from reaching the engine constructor. Callers get a null engine and must test for it.
    if (!ruleset || !partitions)
        return nullptr;
    return Engine(tazu_endpoints_rule_engine_new(tazu_default_allocator(), ruleset.get(), partitions.get()));
}

// One row of the resolution table; want uses the notation of describe(). String parameters are
// written as std::string(...) because, under the older conversion rules of std::variant, a bare
// literal would turn into the bool alternative.
struct ResolveCase {
    const char *name;
    Params params;
    std::string want;
};

// Returns the table by reference from a function-local static. C++ initialises such a static once
// even when several threads arrive together, and the table is const afterwards, so the threaded
// test can read it without a lock.
const std::vector<ResolveCase> &resolveCases() {
    // Worked example for eu-west-1: Endpoint is unset, so the first tree is skipped; Region is set
    // and selects partition tazu; Bucket is unset and UseFIPS defaults to false. Substring 0 to 2
    // gives "eu", which is bound to prefix and equals "eu", so the URL ends in /eu. In the
    // properties {prefix} becomes eu and {{literal}} becomes {literal}. With us-east-1 the prefix
    // is "us", the comparison is false and the last, unconditional endpoint is used.
    static const std::vector<ResolveCase> cases = {
        {"no region", {}, "error Invalid Configuration: Missing Region"},
        {"named region", {{"Region", std::string("us-east-1")}}, "url https://svc.us-east-1.tazu.example | props {}"},
        {"pattern of another partition",
         {{"Region", std::string("cn-north-1")}},
         "url https://svc.cn-north-1.tazu.example.cn | props {}"},
        {"region override",
         {{"Region", std::string("tazu-global")}},
         "url https://svc.tazu-global.global.tazu.example | props {}"},
        {"unknown region falls back to tazu",
         {{"Region", std::string("xx-unknown")}},
         "url https://svc.xx-unknown.tazu.example | props {}"},
        {"assigned substring, JSON-mode properties",
         {{"Region", std::string("eu-west-1")}},
         R"(url https://svc.eu-west-1.tazu.example/eu | props {"quote":"a \"eu\" b","braces":"{literal}"})"},
        {"fips supported",
         {{"Region", std::string("us-east-1")}, {"UseFIPS", true}},
         "url https://svc-fips.us-east-1.tazu.example"},
        {"fips not supported",
         {{"Region", std::string("cn-north-1")}, {"UseFIPS", true}},
         "error FIPS is enabled but this partition does not support FIPS"},
        {"hostable bucket, header from an array default",
         {{"Region", std::string("us-east-1")}, {"Bucket", std::string("my-bucket")}},
         R"(url https://my-bucket.svc.us-east-1.tazu.example | props {"authSchemes":[{"name":"sigv4","signingRegion":"us-east-1","n":1}]} | header x-bucket: my-bucket, a)"},
        {"array given",
         {{"Region", std::string("us-east-1")},
          {"Bucket", std::string("b-1")},
          {"Tags", std::vector<std::string>{"z"}}},
         R"(url https://b-1.svc.us-east-1.tazu.example | props {"authSchemes":[{"name":"sigv4","signingRegion":"us-east-1","n":1}]} | header x-bucket: b-1, z)"},
        {"bucket not hostable",
         {{"Region", std::string("us-east-1")}, {"Bucket", std::string("My.Bucket")}},
         "url https://svc.us-east-1.tazu.example | props {}"},
        {"custom endpoint",
         {{"Endpoint", std::string("https://example.com:8443/base")}},
         R"(url https://example.com:8443/base/override | props {"path":"/base"})"},
        {"custom endpoint with fips",
         {{"Endpoint", std::string("https://example.com")}, {"UseFIPS", true}},
         "error Invalid Configuration: FIPS and custom endpoint are not supported"},
        {"endpoint that is no URL", {{"Endpoint", std::string("not a url")}}, "error Invalid endpoint: not a url"},
        {"endpoint with a query",
         {{"Endpoint", std::string("https://h/?q=1")}},
         "error Invalid endpoint: https://h/?q=1"},
    };
    return cases;
}

// Uses one engine for the whole table, so a parameter or assignment left over from one resolution
// would show up as a wrong result in a later row.
TEST_F(Endpoints, ResolvesOurRulesetOverATableOfParameters) {
    Engine engine = makeEngine(kRuleset);
    ASSERT_NE(engine, nullptr);
    for (const auto &c : resolveCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(engine.get(), c.params), c.want);
    }
}

// Shares a single engine between four threads, while describe() builds a separate context and
// result for each resolution. The engine is thus the library object under concurrent use.
TEST_F(Endpoints, OneEngineResolvesOnSeveralThreadsAtOnce) {
    Engine engine = makeEngine(kRuleset);
    ASSERT_NE(engine, nullptr);
    std::vector<std::thread> threads;
    // One counter per thread, sized before the first thread starts. Each thread writes its own
    // element, so no lock is needed and the vector is not resized while they run.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while threads start. The
        // rest is captured by reference and stays alive because the threads are joined in this
        // function.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                const auto &cases = resolveCases();
                // Offsetting by t makes the threads work on different rows at the same moment.
                // With 15 rows, 25 rounds take each thread through the full table: thread 3 starts
                // at row 3 and wraps to row 0 in round 12.
                const auto &c = cases[static_cast<size_t>(t + round) % cases.size()];
                if (describe(engine.get(), c.params) != c.want)
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    // Joining has to come before the comparison: it makes the counters complete and visible here,
    // and destroying a thread that is still joinable would terminate the program.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Reads the parsed ruleset back through its getters, including how they behave when a parameter
// lacks the requested default or has another type.
TEST_F(Endpoints, ParserReportsTheDocumentItRead) {
    Ruleset ruleset(tazu_endpoints_ruleset_new_from_string(tazu_default_allocator(), cursor(kRuleset)));
    ASSERT_NE(ruleset, nullptr);
    EXPECT_EQ(str(tazu_endpoints_ruleset_get_version(ruleset.get())), "1.0");
    EXPECT_EQ(str(tazu_endpoints_ruleset_get_service_id(ruleset.get())), "svc");
    EXPECT_EQ(str(tazu_endpoints_get_supported_ruleset_version()), "1.0");
    const tazu_hash_table *parameters = tazu_endpoints_ruleset_get_parameters(ruleset.get());
    EXPECT_EQ(tazu_hash_table_get_entry_count(parameters), 5u);
    tazu_byte_cursor name = cursor("Region");
    tazu_hash_element *element = nullptr;
    tazu_hash_table_find(parameters, &name, &element);
    // A lookup that finds nothing is seen as a null element, so this is checked before the
    // element's value is used. The value is a parameter held by the ruleset's table and must not
    // outlive it.
    ASSERT_NE(element, nullptr);
    auto *region = static_cast<tazu_endpoints_parameter *>(element->value);
    EXPECT_EQ(tazu_endpoints_parameter_get_type(region), TAZU_ENDPOINTS_PARAMETER_STRING);
    EXPECT_EQ(str(tazu_endpoints_parameter_get_built_in(region)), "SDK::Region");
    EXPECT_EQ(str(tazu_endpoints_parameter_get_documentation(region)), "The region.");
    // Region has no "required" member, so leaving it out means optional.
    EXPECT_FALSE(tazu_endpoints_parameters_get_is_required(region));
    const bool *flag = nullptr;
    // Region is a string without a default. The boolean getter must fail and leave the pointer
    // null, so a caller cannot mistake a missing default for false.
    EXPECT_EQ(-1, tazu_endpoints_parameter_get_default_boolean(region, &flag));
    EXPECT_EQ(flag, nullptr);
    name = cursor("UseFIPS");
    tazu_hash_table_find(parameters, &name, &element);
    ASSERT_NE(element, nullptr);
    // This has to be an ASSERT, since the next line dereferences the pointer. Going through a
    // pointer lets a default of false be told apart from no default.
    ASSERT_EQ(
        0,
        tazu_endpoints_parameter_get_default_boolean(static_cast<tazu_endpoints_parameter *>(element->value), &flag));
    EXPECT_FALSE(*flag);
    // Starts with a non-empty text on purpose: UseFIPS is a boolean, so the string getter must
    // fail and also reset the cursor. With an empty start, the length check below would pass even
    // if the getter did nothing.
    tazu_byte_cursor text = cursor("x");
    EXPECT_EQ(
        -1,
        tazu_endpoints_parameter_get_default_string(static_cast<tazu_endpoints_parameter *>(element->value), &text));
    EXPECT_EQ(text.len, 0u);
}

// Splices JSON fragments into a complete ruleset without escaping or checking them. parameters is
// a list of members and rules a list of array elements, each with its own commas; doc("", "")
// gives {"version": "1.0", "parameters": {}, "rules": []}.
std::string doc(const std::string &parameters, const std::string &rules, const std::string &version = "1.0") {
    return R"({"version": ")" + version + R"(", "parameters": {)" + parameters + R"(}, "rules": [)" + rules + "]}";
}

// Runs small documents that each isolate one rule of parsing or resolution. The expected text also
// says at which stage a failure belongs: "parse-fail" for a refused document, "fail" for one that
// parses but does not resolve.
TEST_F(Endpoints, EdgeCasesOfParsingAndResolution) {
    const std::string region = R"("Region": {"type": "string"})";
    // Has no conditions, so it matches whenever it is reached. Put after a rule under test, it
    // shows that the rule was passed over; without it, the same document would end in an error.
    const std::string fallback = R"({"type": "endpoint", "conditions": [], "endpoint": {"url": "fallback"}})";
    struct Case {
        const char *name;
        std::string document;
        Params params;
        std::string want; // "parse-fail <code>" when the document is refused
    };
    // Example of an undone assignment: with Region "abc", substring 0 to 1 binds x to "a", then
    // booleanEquals(true, false) rejects the rule. The next rule asks isSet(x), which must be
    // false again, so the result is "url fallback" and not "url still bound". Trees behave
    // differently from single rules: once a tree's conditions hold, resolution stays inside it,
    // and if no inner rule matches, the result is RULESET_EXHAUSTED even though the fallback
    // follows.
    const Case cases[] = {
        {"no rules parses, resolving is refused", doc("", ""), {}, "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_EMPTY_RULESET"},
        {"a rule without conditions is refused",
         doc("", R"({"type": "endpoint", "endpoint": {"url": "x"}})"),
         {},
         "parse-fail TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED"},
        {"rule types ignore case",
         doc("", R"({"type": "TREE", "conditions": [], "rules": [
             {"type": "Endpoint", "conditions": [], "endpoint": {"url": "x"}}]})"),
         {},
         "url x"},
        {"function names keep their case",
         doc(region, R"({"type": "endpoint", "conditions": [
             {"fn": "IsSet", "argv": [{"ref": "Region"}]}], "endpoint": {"url": "x"}})"),
         {},
         "parse-fail TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED"},
        {"a string parameter with a boolean default is refused",
         doc(R"("A": {"type": "string", "default": true})", fallback),
         {},
         "parse-fail TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED"},
        {"a missing version is refused",
         R"({"parameters": {}, "rules": []})",
         {},
         "parse-fail TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_RULESET"},
        {"not JSON", "{", {}, "parse-fail TAZU_ERROR_SDKUTILS_ENDPOINTS_PARSE_FAILED"},
        {"another version parses", doc("", fallback, "2.0"), {}, "url fallback"},
        {"a failing tree is exhausted even when a later rule would match",
         doc(region,
             R"({"type": "tree", "conditions": [], "rules": [
             {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Region"}]}],
              "endpoint": {"url": "x"}}]}, )" +
                 fallback),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RULESET_EXHAUSTED"},
        {"assigning a parameter's name fails the resolution",
         doc(region, R"({"type": "endpoint", "conditions": [
             {"fn": "substring", "argv": ["abc", 0, 1, false], "assign": "Region"}], "endpoint": {"url": "x"}})"),
         {{"Region", std::string("r")}},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
        {"an assignment is undone when a later condition fails",
         doc(region,
             R"({"type": "endpoint", "conditions": [
             {"fn": "substring", "argv": [{"ref": "Region"}, 0, 1, false], "assign": "x"},
             {"fn": "booleanEquals", "argv": [true, false]}], "endpoint": {"url": "leaked"}},
           {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "x"}]}],
            "endpoint": {"url": "still bound"}}, )" +
                 fallback),
         {{"Region", std::string("abc")}},
         "url fallback"},
        {"assignments of a tree reach its subtree",
         doc(region, R"({"type": "tree", "conditions": [
             {"fn": "substring", "argv": [{"ref": "Region"}, 0, 1, false], "assign": "x"}], "rules": [
             {"type": "tree", "conditions": [], "rules": [
               {"type": "endpoint", "conditions": [], "endpoint": {"url": "https://{x}"}}]}]})"),
         {{"Region", std::string("abc")}},
         "url https://a"},
        {"a required default is used, an optional one is not",
         doc(R"("Req": {"type": "string", "required": true, "default": "r"},
                "Opt": {"type": "string", "default": "o"})",
             R"({"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [{"ref": "Opt"}]}],
                 "endpoint": {"url": "opt set"}},
               {"type": "endpoint", "conditions": [], "endpoint": {"url": "{Req}"}})"),
         {},
         "url r"},
        {"a required parameter without value or default",
         doc(R"("Req": {"type": "string", "required": true})", fallback),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_INIT_FAILED"},
        {"stringEquals of an unbound reference fails",
         doc(region, R"({"type": "endpoint", "conditions": [
             {"fn": "stringEquals", "argv": [{"ref": "Region"}, "x"]}], "endpoint": {"url": "x"}})"),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
        {"doubled braces in a URL",
         doc("", R"({"type": "endpoint", "conditions": [],
             "endpoint": {"url": "https://h/{{x}}"}})"),
         {},
         "url https://h/{x}"},
        {"an unclosed template",
         doc(region, R"({"type": "endpoint", "conditions": [],
             "endpoint": {"url": "https://{Region"}})"),
         {{"Region", std::string("r")}},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
        {"a template of an unbound name",
         doc(region, R"({"type": "endpoint", "conditions": [],
             "endpoint": {"url": "https://{Region}"}})"),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
        {"getAttr of a missing member fails",
         doc(region, R"({"type": "endpoint", "conditions": [
             {"fn": "parseURL", "argv": ["https://h"], "assign": "u"},
             {"fn": "getAttr", "argv": [{"ref": "u"}, "nothing"]}], "endpoint": {"url": "x"}})"),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
        {"getAttr past the end of an array is unset",
         doc(R"("T": {"type": "stringArray"})",
             R"(
             {"type": "endpoint", "conditions": [{"fn": "isSet", "argv": [
               {"fn": "getAttr", "argv": [{"ref": "T"}, "[3]"]}]}], "endpoint": {"url": "set"}}, )" +
                 fallback),
         {{"T", std::vector<std::string>{"a"}}},
         "url fallback"},
        {"a non-string header value fails the resolution",
         doc("", R"({"type": "endpoint", "conditions": [],
             "endpoint": {"url": "x", "headers": {"h": [true]}}})"),
         {},
         "fail TAZU_ERROR_SDKUTILS_ENDPOINTS_RESOLVE_FAILED"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ruleset ruleset(tazu_endpoints_ruleset_new_from_string(tazu_default_allocator(), cursor(c.document)));
        // A refused document is compared straight away, while the last error is still the
        // parser's. If the row expected a result instead, the comparison fails and shows the parse
        // error.
        if (!ruleset) {
            EXPECT_EQ(c.want, std::string("parse-fail ") + tazu_error_name(tazu_last_error()));
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It catches a row that expected a refusal but parsed. Being an ASSERT, it ends the
        // whole test, so later rows do not run.
        ASSERT_EQ(c.want.rfind("parse-fail", 0), std::string::npos) << "parsed";
        Partitions partitions(tazu_partitions_config_new_from_string(tazu_default_allocator(), cursor(kPartitions)));
        Engine engine(tazu_endpoints_rule_engine_new(tazu_default_allocator(), ruleset.get(), partitions.get()));
        EXPECT_EQ(describe(engine.get(), c.params), c.want);
    }
}

// An empty "deprecated" object is enough to mark the parameter as deprecated; the message and the
// since text then read as empty instead of making the parse fail.
TEST_F(Endpoints, DeprecatedParameterWithoutDetails) {
    Ruleset ruleset(tazu_endpoints_ruleset_new_from_string(
        tazu_default_allocator(), cursor(doc(R"("Old": {"type": "boolean", "deprecated": {}})", ""))));
    ASSERT_NE(ruleset, nullptr);
    tazu_byte_cursor name = cursor("Old");
    tazu_hash_element *element = nullptr;
    tazu_hash_table_find(tazu_endpoints_ruleset_get_parameters(ruleset.get()), &name, &element);
    ASSERT_NE(element, nullptr);
    auto *old = static_cast<tazu_endpoints_parameter *>(element->value);
    EXPECT_TRUE(tazu_endpoints_parameters_get_is_deprecated(old));
    EXPECT_EQ(tazu_endpoints_parameter_get_deprecated_message(old).len, 0u);
    EXPECT_EQ(tazu_endpoints_parameter_get_deprecated_since(old).len, 0u);
}

// ---- the standard library, one function call at a time ----

uint64_t hashCursor(const void *item) {
    // The scope's table passes its keys as void pointers, and each key is the address of a byte
    // cursor. This hash and cursorEq are used as a pair: keys that compare equal must hash
    // equally, or lookups would miss them.
    return tazu_hash_byte_cursor_ptr(item);
}
// Restores the cursor type that the table's callback signature drops, so that two cursors at
// different addresses can still count as the same key.
bool cursorEq(const void *a, const void *b) {
    return tazu_byte_cursor_eq(static_cast<const tazu_byte_cursor *>(a), static_cast<const tazu_byte_cursor *>(b));
}

// Resolves the first condition of a one-rule document and renders the value: "STRING:...", "BOOLEAN:true",
// "OBJECT:{...}", "NONE" or "FAIL".
std::string call(const std::string &function_json, tazu_partitions_config *partitions = nullptr) {
    // Wraps the call as the sole condition of a sole rule, so the real parser builds the
    // expression. The URL "x" just makes the rule complete; nothing here resolves it.
    std::string document =
        doc("", R"({"type": "endpoint", "conditions": [)" + function_json + R"(], "endpoint": {"url": "x"}})");
    Ruleset ruleset(tazu_endpoints_ruleset_new_from_string(tazu_default_allocator(), cursor(document)));
    if (!ruleset)
        return "PARSE-FAIL";
    tazu_endpoints_rule *rule = nullptr;
    // get_at_ptr yields the address of the element inside the list, not a copy. rule and condition
    // therefore point into the ruleset and stay valid only while it is held.
    tazu_array_list_get_at_ptr(&ruleset->rules, reinterpret_cast<void **>(&rule), 0);
    tazu_endpoints_condition *condition = nullptr;
    tazu_array_list_get_at_ptr(&rule->conditions, reinterpret_cast<void **>(&condition), 0);

    // Stands in for the scope a resolution would set up. No parameters are added, so a reference
    // such as Unbound has no value, which the isSet and stringEquals cases rely on.
    tazu_endpoints_resolution_scope scope{};
    // The two null callbacks mean the table does not free keys or values when it is cleaned up.
    tazu_hash_table_init(&scope.values, tazu_default_allocator(), 0, hashCursor, cursorEq, nullptr, nullptr);
    tazu_array_list_init_dynamic(&scope.added_keys, tazu_default_allocator(), 1, sizeof(tazu_byte_cursor *));
    // Borrowed from the caller, who must keep it alive during the call; it is not released below.
    // The default is null, so calls that need partitions have to pass them.
    scope.partitions = partitions;
    // Zeroed so that the clean-up below has a defined value to work on even when evaluation fails
    // early.
    tazu_endpoints_value value{};
    std::string out;
    // Evaluates the expression and not the whole condition, so an "assign" in the JSON would have
    // no effect here. FAIL stands for an evaluation error, whereas NONE below is a successful call
    // without a value.
    if (tazu_endpoints_resolve_expr(tazu_default_allocator(), &condition->expr, &scope, &value) != 0) {
        out = "FAIL";
    } else {
        switch (value.type) {
            case TAZU_ENDPOINTS_VALUE_STRING:
                out = "STRING:" + str(value.v.owning_cursor_string.cur);
                break;
            case TAZU_ENDPOINTS_VALUE_BOOLEAN:
                out = std::string("BOOLEAN:") + (value.v.boolean ? "true" : "false");
                break;
            case TAZU_ENDPOINTS_VALUE_OBJECT:
                out = "OBJECT:" + str(value.v.owning_cursor_object.cur);
                break;
            case TAZU_ENDPOINTS_VALUE_NONE:
                out = "NONE";
                break;
            // Renders other value types by number, so an unexpected one appears in the failure
            // message instead of as an empty string.
            default:
                out = "TYPE:" + std::to_string(value.type);
                break;
        }
    }
    // Comes after the switch because the string and object text is read through cursors in the
    // value; by now out holds its own copy.
    tazu_endpoints_value_clean_up(&value);
    tazu_hash_table_clean_up(&scope.values);
    tazu_array_list_clean_up(&scope.added_keys);
    return out;
}

// Builds the JSON of one call. argv is pasted in as raw JSON, so string arguments need their own
// quotes, and an argument may itself be a call or a {"ref": ...} object.
std::string fn(const std::string &name, const std::string &argv) {
    return R"({"fn": ")" + name + R"(", "argv": [)" + argv + "]}";
}

// Pins down how each function signals trouble. A wrong argument type or count gives FAIL, which
// would abort a resolution, while well-formed arguments without an answer, such as a range past
// the end or a URL with a query, give NONE, which a rule can test with isSet.
TEST_F(Endpoints, StandardLibraryFunctions) {
    Partitions partitions(tazu_partitions_config_new_from_string(tazu_default_allocator(), cursor(kPartitions)));
    ASSERT_NE(partitions, nullptr);
    struct Case {
        std::string call;
        std::string want;
    };
    // Reversed substrings count from the end: on "abcdef", 0 to 3 covers positions 3 to 6, "def",
    // and 1 to 6 covers 0 to 5, "abcde". Fractions are cut off, so 1.5 to 3.9 becomes 1 to 3,
    // "bc". An empty range such as 2 to 2 gives NONE, as does text with non-ASCII bytes even if
    // the range covers plain letters. Host labels may have 63 characters but not 64. For
    // parseZerna, a trailing slash adds an empty last part, so "a/" yields ["a",""].
    const Case cases[] = {
        {fn("isSet", R"({"ref": "Unbound"})"), "BOOLEAN:false"},
        {fn("isSet", R"("")"), "BOOLEAN:true"},
        {fn("not", "true"), "BOOLEAN:false"},
        {fn("not", R"("x")"), "FAIL"},
        {fn("isSet", R"("a", "b")"), "FAIL"},
        {fn("substring", R"("abcdef", 0, 3, false)"), "STRING:abc"},
        {fn("substring", R"("abcdef", 0, 3, true)"), "STRING:def"},
        {fn("substring", R"("abcdef", 1, 6, true)"), "STRING:abcde"},
        {fn("substring", R"("abcdef", 0, 7, false)"), "NONE"},
        {fn("substring", R"("abcdef", 2, 2, false)"), "NONE"},
        {fn("substring", "\"ab\xc3\xa9\", 0, 1, false"), "NONE"},
        // A negative start would read before the text (or past its end when reversed).
        {fn("substring", R"("abcdef", -2, 3, false)"), "NONE"},
        {fn("substring", R"("abcdef", -2, 3, true)"), "NONE"},
        {fn("substring", R"("abc", 0, 1e308, false)"), "NONE"},
        {fn("substring", R"("abcdef", 1.5, 3.9, false)"), "STRING:bc"},
        {fn("stringEquals", R"("a", "a")"), "BOOLEAN:true"},
        {fn("stringEquals", R"({"ref": "Unbound"}, "a")"), "FAIL"},
        {fn("booleanEquals", "true, false"), "BOOLEAN:false"},
        {fn("parseURL", R"("https://example.com")"),
         R"(OBJECT:{"scheme":"https","authority":"example.com","path":"","normalizedPath":"/","isIp":false})"},
        {fn("parseURL", R"("http://192.168.1.1:80/a/b")"),
         R"(OBJECT:{"scheme":"http","authority":"192.168.1.1:80","path":"/a/b","normalizedPath":"/a/b/","isIp":true})"},
        {fn("parseURL", R"("https://[::1]:443/")"),
         R"(OBJECT:{"scheme":"https","authority":"[::1]:443","path":"/","normalizedPath":"/","isIp":true})"},
        {fn("parseURL", R"("https://example.com/?a=b")"), "NONE"},
        {fn("parseURL", R"("ftp://example.com")"), "NONE"},
        {fn("parseURL", R"("https://")"), "NONE"},
        {fn("isValidHostLabel", R"("a.b", false)"), "BOOLEAN:false"},
        {fn("isValidHostLabel", R"("a.b", true)"), "BOOLEAN:true"},
        {fn("isValidHostLabel", R"("-a", false)"), "BOOLEAN:false"},
        {fn("isValidHostLabel", R"("a-", false)"), "BOOLEAN:false"},
        {fn("isValidHostLabel", R"("a..b", true)"), "BOOLEAN:false"},
        {fn("isValidHostLabel", R"("", false)"), "BOOLEAN:false"},
        {fn("isValidHostLabel", "\"" + std::string(63, 'a') + "\", false"), "BOOLEAN:true"},
        {fn("isValidHostLabel", "\"" + std::string(64, 'a') + "\", false"), "BOOLEAN:false"},
        {fn("tazu.isVirtualHostableStowaBucket", R"("my.bucket", false)"), "BOOLEAN:false"},
        {fn("tazu.isVirtualHostableStowaBucket", R"("my.bucket", true)"), "BOOLEAN:true"},
        {fn("tazu.isVirtualHostableStowaBucket", R"("192.168.1.1", true)"), "BOOLEAN:false"},
        {fn("tazu.isVirtualHostableStowaBucket", R"("ab", true)"), "BOOLEAN:false"},
        {fn("tazu.isVirtualHostableStowaBucket", R"("MyBucket", true)"), "BOOLEAN:false"},
        {fn("tazu.parseZerna", R"("zerna:tazu:svc::123:user/name")"),
         R"(OBJECT:{"partition":"tazu","service":"svc","region":"","accountId":"123","resourceId":["user","name"]})"},
        {fn("tazu.parseZerna", R"("zerna:tazu:svc:r:a")"), "NONE"},
        {fn("tazu.parseZerna", R"("zerna:tazu:svc:r:a:a/")"),
         R"(OBJECT:{"partition":"tazu","service":"svc","region":"r","accountId":"a","resourceId":["a",""]})"},
        {fn("tazu.parseZerna", R"("zerna::svc:r:a:x")"), "NONE"},
        {fn("tazu.partition", R"("zz-nowhere")"),
         R"(OBJECT:{"name":"tazu","dnsSuffix":"tazu.example","supportsFIPS":true})"},
        {fn("tazu.partition", R"("tazu-global")"),
         R"(OBJECT:{"name":"tazu","supportsFIPS":true,"dnsSuffix":"global.tazu.example"})"},
        {fn("getAttr", R"({"fn": "tazu.parseZerna", "argv": ["zerna:p:s:r:a:x/y"]}, "resourceId[1]")"), "STRING:y"},
        {fn("getAttr", R"({"fn": "tazu.parseZerna", "argv": ["zerna:p:s:r:a:x/y"]}, "resourceId[5]")"), "NONE"},
        {fn("getAttr", R"(["a", "b"], "[1]")"), "STRING:b"},
        {fn("getAttr", R"(["a", "b"], "1")"), "FAIL"},
        {fn("getAttr", R"("text", "[0]")"), "FAIL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(call(c.call, partitions.get()), c.want);
    }
}

// Compares the uriEncode function with Python's urllib quote. Each input takes two routes: as hex
// to the Python script, and as an escaped JSON string to the ruleset parser.
TEST_F(Endpoints, UriEncodeMatchesUrllibQuote) {
    const std::vector<std::string> inputs = {
        "plain",
        "a b",
        "a+b=c&d",
        "~-._",
        "/slash/",
        "100%",
        "\xc3\xa9t\xc3\xa9",
        "\x01\x7f\xff",
        "[]|\\^`\"<>#?",
    };
    // Inputs arrive as hex, one per line, so quotes, control characters and invalid UTF-8 survive
    // the trip. Splitting on the newline leaves an empty piece after the last one, which [:-1]
    // drops. The safe list replaces quote's default and omits the slash, so "/slash/" must become
    // %2Fslash%2F.
    std::string script = "import sys, urllib.parse\n"
                         "for line in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
                         "    print(urllib.parse.quote(bytes.fromhex(line.decode()), safe='-_.~'))\n";
    std::string input;
    for (const auto &text : inputs) {
        // The unsigned type matters for bytes from 0x80 up: a signed char would be sign-extended,
        // and 0xc3 would print as ffffffc3 instead of c3. hex holds two digits and the terminator.
        for (unsigned char ch : text) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", ch);
            input += hex;
        }
        input += "\n";
    }
    auto python = testsupport::runPython(script, input);
    ASSERT_EQ(python.status, 0);
    std::istringstream expected(python.out);
    for (const auto &text : inputs) {
        SCOPED_TRACE(text);
        std::string want;
        // Python prints one line per input in the same order, so a line must be taken on every
        // pass, before any branching. Skipping one would compare all later inputs with the wrong
        // answer.
        std::getline(expected, want);
        std::string escaped;
        for (unsigned char ch : text) {
            if (ch == '"' || ch == '\\') {
                escaped += '\\';
                escaped += static_cast<char>(ch);
            } else if (ch < 0x20) {
                char u[8];
                std::snprintf(u, sizeof(u), "\\u%04x", ch);
                escaped += u;
            } else {
                escaped += static_cast<char>(ch);
            }
        }
        std::string result = call(fn("uriEncode", "\"" + escaped + "\""));
        if (text.find('\xff') != std::string::npos) {
            // Not UTF-8: the JSON reader refuses the document, so the encoder is asked directly.
            tazu_byte_buf buf;
            // Starts with no capacity, so the append has to grow the buffer itself. The result
            // replaces the one from call() and gets the same "STRING:" prefix, so one comparison
            // serves both routes.
            tazu_byte_buf_init(&buf, tazu_default_allocator(), 0);
            tazu_byte_cursor in = cursor(text);
            ASSERT_EQ(0, tazu_byte_buf_append_encoding_uri_param(&buf, &in));
            result = "STRING:" + str(buf);
            tazu_byte_buf_clean_up(&buf);
        }
        EXPECT_EQ(result, "STRING:" + want);
    }
}

// ---- region patterns against Python's re ----

TEST_F(Endpoints, RegionPatternsMatchAsPythonRe) {
    // Partition-style patterns come first, followed by two short ones that exercise the dot and a
    // trailing star by themselves.
    const std::vector<std::string> patterns = {
        R"(^(us|eu|ap|sa|ca|me|af|il|mx)\-\w+\-\d+$)",
        R"(^cn\-\w+\-\d+$)",
        R"(^us\-gov\-\w+\-\d+$)",
        R"(^us\-iso\-\w+\-\d+$)",
        R"(^us\-isob\-\w+\-\d+$)",
        R"(^eu\-isoe\-\w+\-\d+$)",
        R"(^a.c$)",
        R"(^ab*$)",
    };
    // Includes near misses next to real matches: an extra final letter, an empty middle part, a
    // missing number, upper case, and digits inside the word part.
    const std::vector<std::string> regions = {
        "us-east-1",
        "us-east-1x",
        "usx-east-1",
        "xx-east-1",
        "eu-central-2",
        "ap-southeast-10",
        "cn-north-1",
        "cn-northwest-1",
        "us-gov-west-1",
        "us-iso-east-1",
        "us-isob-east-1",
        "eu-isoe-west-1",
        "us-east-",
        "us--1",
        "US-EAST-1",
        "us-east1-1",
        "us-ea5t-1",
        "abc",
        "a-c",
        "ac",
        "abbb",
        "a",
        "il-central-1",
        "mx-central-1",
        "me-south-1",
    };
    std::string input;
    // Writes every pair, 8 patterns by 25 regions, as 200 lines. A tab can separate the two
    // because neither side contains one. The checking loop below nests the same way and depends on
    // this order.
    for (const auto &p : patterns)
        for (const auto &r : regions)
            input += p + "\t" + r + "\n";
    // Python's \w also accepts digits and underscores, while the library's is expected to accept
    // letters only, so the script swaps in [A-Za-z] first. Otherwise us-ea5t-1 would match in
    // Python. fullmatch requires the whole region to match, not just a prefix of it.
    std::string script = "import re, sys\n"
                         "for line in open(sys.argv[1]).read().splitlines():\n"
                         "    p, r = line.split('\\t')\n"
                         "    print(1 if re.fullmatch(p.replace('\\\\w', '[A-Za-z]'), r) else 0)\n";
    auto python = testsupport::runPython(script, input);
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream expected(python.out);
    for (const auto &p : patterns) {
        tazu_endpoints_regex *regex = tazu_endpoints_regex_new(tazu_default_allocator(), cursor(p));
        ASSERT_NE(regex, nullptr) << p;
        for (const auto &r : regions) {
            SCOPED_TRACE(p + " " + r);
            std::string want;
            // Read in step with the input: patterns in the outer loop, regions in the inner one.
            // Reordering either loop alone would shift the expected answers.
            std::getline(expected, want);
            EXPECT_EQ(tazu_endpoints_regex_match(regex, cursor(r)) == 0 ? "1" : "0", want);
        }
        tazu_endpoints_regex_destroy(regex);
    }
}

// Refused patterns fall into two groups. INVALID_ARGUMENT covers malformed or oversized ones, such
// as a star with nothing before it, an unclosed group or an empty alternative; UNSUPPORTED_REGEX
// covers forms that are valid elsewhere but that this matcher does not run.
TEST_F(Endpoints, RegionPatternsThatAreRefused) {
    struct Case {
        std::string pattern;
        int error;
    };
    // Several rows mark a boundary. A star before more text, as in a*b, is refused, though ab* is
    // accepted in the test above. In (a|ab) and (a|a) one alternative begins another. The list
    // from a to u has 21 alternatives. The last row is 61 characters long: 59 letters plus the two
    // anchors.
    const Case cases[] = {
        {R"(^(a|ab)$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(^(a|a)$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(^a*b$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(^[a-z]$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(us-east)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(^*a$)", TAZU_ERROR_INVALID_ARGUMENT},
        {R"(^a**$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {R"(^a\$)", TAZU_ERROR_INVALID_ARGUMENT},
        {R"(^(ab$)", TAZU_ERROR_INVALID_ARGUMENT},
        {R"(^()$)", TAZU_ERROR_INVALID_ARGUMENT},
        {R"(^(a||b)$)", TAZU_ERROR_INVALID_ARGUMENT},
        {R"(^(a-b)$)", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {"^(a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u)$", TAZU_ERROR_SDKUTILS_ENDPOINTS_UNSUPPORTED_REGEX},
        {"", TAZU_ERROR_INVALID_ARGUMENT},
        {"^" + std::string(59, 'a') + "$", TAZU_ERROR_INVALID_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(tazu_endpoints_regex_new(tazu_default_allocator(), cursor(c.pattern)), nullptr);
        EXPECT_EQ(tazu_last_error(), c.error);
    }
    tazu_endpoints_regex *regex = tazu_endpoints_regex_new(tazu_default_allocator(), cursor("^a.*$"));
    ASSERT_NE(regex, nullptr);
    // Input length is limited as well: 50 characters match, while 51 give -1 although the pattern
    // would fit. A -1 can thus mean either "too long" or "no match", and the last error tells them
    // apart, as the "b" case shows.
    EXPECT_EQ(tazu_endpoints_regex_match(regex, cursor(std::string(50, 'a'))), 0);
    EXPECT_EQ(tazu_endpoints_regex_match(regex, cursor(std::string(51, 'a'))), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_endpoints_regex_match(regex, cursor("b")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH);
    tazu_endpoints_regex_destroy(regex);
}

// ---- partitions and resource names ----

TEST_F(Endpoints, RegionsShareTheirPartitionsTextUnlessOverridden) {
    Partitions partitions(tazu_partitions_config_new_from_string(tazu_default_allocator(), cursor(kPartitions)));
    ASSERT_NE(partitions, nullptr);
    // Looks a region up by its exact name among the listed ones, without trying patterns, and
    // returns null if it is absent. The returned pointer belongs to the partitions object.
    auto find = [&](const char *region) {
        tazu_byte_cursor name = cursor(region);
        tazu_hash_element *element = nullptr;
        tazu_hash_table_find(&partitions->region_to_partition_info, &name, &element);
        return element ? static_cast<tazu_partition_info *>(element->value) : nullptr;
    };
    ASSERT_NE(find("us-east-1"), nullptr);
    // us-east-1 adds nothing but a description, so it can share the partition's text. tazu-global
    // changes dnsSuffix and therefore needs a merged text of its own, which is why its flag is
    // false.
    EXPECT_TRUE(find("us-east-1")->is_copy);
    ASSERT_NE(find("tazu-global"), nullptr);
    EXPECT_FALSE(find("tazu-global")->is_copy);
    // An override replaces the member, which then comes last.
    EXPECT_EQ(
        str(find("tazu-global")->info), R"({"name":"tazu","supportsFIPS":true,"dnsSuffix":"global.tazu.example"})");
    // kPartitions declares 1.1 and loads all the same, so a version that differs from the
    // supported one is not by itself a reason for refusal; a missing version is, as the first row
    // below shows.
    EXPECT_EQ(str(tazu_partitions_get_supported_version()), "1.0");

    struct Bad {
        const char *name;
        const char *json;
        int error;
    };
    // A missing version has its own error, while structural faults share PARSE_FAILED. A
    // regionRegex of the wrong JSON type refuses the document, unlike the string pattern further
    // down, which cannot be run but still loads.
    const Bad bad[] = {
        {"no version", R"({"partitions": []})", TAZU_ERROR_SDKUTILS_PARTITIONS_UNSUPPORTED},
        {"no partitions", R"({"version": "1.0"})", TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"no outputs",
         R"({"version": "1.0", "partitions": [{"id": "p"}]})",
         TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"a bad pattern kind",
         R"({"version": "1.0", "partitions": [{"id": "p", "outputs": {}, "regionRegex": 1}]})",
         TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
        {"not JSON", "[", TAZU_ERROR_SDKUTILS_PARTITIONS_PARSE_FAILED},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        // The parse must be attempted first, because the next line reads the error it leaves
        // behind.
        EXPECT_EQ(tazu_partitions_config_new_from_string(tazu_default_allocator(), cursor(b.json)), nullptr);
        EXPECT_EQ(tazu_last_error(), b.error);
    }
    // A pattern the engine cannot run leaves the partition reachable by its regions only.
    Partitions odd(tazu_partitions_config_new_from_string(
        tazu_default_allocator(),
        cursor(R"({"version": "1.0", "partitions": [{"id": "p", "outputs": {}, "regionRegex": "^[a]$"}]})")));
    EXPECT_NE(odd, nullptr);
}

// Takes each name apart, then checks its computed length and its printed form against the original
// text, so that parsing followed by printing loses nothing.
TEST_F(Endpoints, ResourceNamesParseAndPrint) {
    struct Case {
        const char *text;
        bool parses;
        const char *resource;
    };
    // The first five colons separate the fields and the rest is the resource, so further colons
    // stay in it: "res:extra". Region and account may be empty, as in "zerna:p:s:::res", but their
    // colons must be present. A name with five fields or another prefix is refused.
    const Case cases[] = {
        {"zerna:p:s:r:a:res:extra", true, "res:extra"},
        {"zerna:p:s:::res", true, "res"},
        {"zerna:p:s:r:a", false, nullptr},
        {"arn:p:s:r:a:res", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tazu_resource_name name{};
        tazu_byte_cursor input = cursor(c.text);
        ASSERT_EQ(tazu_resource_name_init_from_cur(&name, &input) == 0, c.parses);
        if (!c.parses) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_MALFORMED_INPUT_STRING);
            // Refused rows have a null resource and no parsed fields, so they must not reach the
            // comparisons below.
            continue;
        }
        EXPECT_EQ(str(name.resource_id), c.resource);
        size_t length = 0;
        // The length counts the prefix and the separators as well: "zerna:p:s:::res" gives 15, of
        // which the colons make up 5.
        ASSERT_EQ(0, tazu_resource_name_length(&name, &length));
        EXPECT_EQ(length, std::string(c.text).size());
        tazu_byte_buf printed;
        // Starts with no capacity, so the printing call has to make room itself.
        tazu_byte_buf_init(&printed, tazu_default_allocator(), 0);
        ASSERT_EQ(0, tazu_byte_buf_append_resource_name(&printed, &name));
        EXPECT_EQ(str(printed), c.text);
        tazu_byte_buf_clean_up(&printed);
    }
}

} // namespace
