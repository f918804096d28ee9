#pragma once

// The driver of every generated client's endpoint rule-set tests: the one Python oracle
// (tests/support/endpoint_rules_oracle.py) run for the client's host prefix over the built-in partitions, its
// checked-in file and the compacted text, each "check" line expected to hold and each "case" line resolved by the
// client's rules engine; a table of edge cases; a document the engine rejects. The client keeps its rows.

#include "sdkruntime/TazuPartitionJSON.h"

#include "clientruntime/EndpointError.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace clients::runners::testkit::endpointrules {

inline std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template <class Resolver, class Params> std::string resolved(const Resolver &resolver, const Params &params) {
    try {
        return resolver.resolve(params).url()->absoluteString();
    } catch (const clientruntime::EndpointError &error) {
        return "error: " + error.message().value_or("(none)");
    }
}

// The oracle reads {"hostPrefix": text, "partitions": text, "ruleSetFile": path, "embedded": text}; prints
// "check <name> <0|1>" for each of its 14 properties of the document, then
// "case <endpoint> <region> <dualStack> <fips> <expected>" for each resolution ("-" for an absent text,
// "error: <text>" for an error).
template <class Resolver, class Params>
void theDocumentAndEveryResolutionAgreeWithPython(
    std::string_view hostPrefix, std::string_view ruleSetFile, std::string_view embedded) {
    std::ifstream script(CLIENTS_ENDPOINT_RULES_ORACLE);
    ASSERT_TRUE(script) << CLIENTS_ENDPOINT_RULES_ORACLE;
    const std::string oracle((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    const std::string input =
        "{\"hostPrefix\": " + jsonText(hostPrefix) + ", \"partitions\": " + jsonText(sdkruntime::tazuPartitionJSON) +
        ", \"ruleSetFile\": " + jsonText(ruleSetFile) + ", \"embedded\": " + jsonText(embedded) + "}";
    const testsupport::PythonResult result = testsupport::runPython(oracle, input);
    ASSERT_EQ(result.status, 0) << result.out;
    const Resolver resolver;
    std::istringstream lines(result.out);
    std::string line;
    int checks = 0;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "check") {
            std::string name;
            int ok = 0;
            words >> name >> ok;
            EXPECT_EQ(ok, 1) << name;
            ++checks;
            continue;
        }
        ASSERT_EQ(kind, "case") << line;
        std::string endpoint, region, want;
        int dualStack = 0, fips = 0;
        words >> endpoint >> region >> dualStack >> fips;
        std::getline(words >> std::ws, want);
        Params params;
        if (endpoint != "-") {
            params.endpoint = endpoint;
        }
        if (region != "-") {
            params.region = region == "<empty>" ? std::string() : region;
        }
        params.useDualStack = dualStack != 0;
        params.useFIPS = fips != 0;
        EXPECT_EQ(resolved(resolver, params), want) << line;
        ++cases;
    }
    EXPECT_EQ(checks, 14);
    EXPECT_GT(cases, 200);
}

template <class Params> struct Row {
    Params params;
    const char *want;
};

template <class Resolver, class Params> void edgeCases(std::span<const Row<Params>> rows) {
    const Resolver resolver;
    for (const Row<Params> &row : rows) {
        SCOPED_TRACE(row.want);
        EXPECT_EQ(resolved(resolver, row.params), row.want);
    }
}

template <class Resolver> void aRejectedDocumentFailsTheResolversCreation() {
    EXPECT_ANY_THROW(Resolver(sdkruntime::tazuPartitionJSON, "{\"version\": \"1.0\""));
}

} // namespace clients::runners::testkit::endpointrules
