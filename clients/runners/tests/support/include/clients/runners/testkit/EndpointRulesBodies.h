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
#include <vector>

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
    std::string want;
};

// The edge cases of a rule set whose standard partition keeps its plain DNS suffix for dual stack, and for FIPS with
// dual stack in the US regions (the user pool's and the identity pool's), for the service at |host| ("ostrel-idp")
// and a custom endpoint at https://idp.example.test.
template <class Params> std::vector<Row<Params>> plainSuffixEdgeCases(const std::string &host) {
    const std::string custom = "https://idp.example.test";
    const auto at = [&host](const char *form, const char *region, const char *suffix) {
        return "https://" + host + form + "." + region + "." + suffix;
    };
    return {
        {{custom + "/x", std::nullopt, false, false}, custom + "/x"},
        {{custom, "us-east-1", false, false}, custom},
        {{custom, "us-east-1", true, true}, "error: Invalid Configuration: FIPS and custom endpoint are not supported"},
        {{custom, "us-east-1", true, false},
         "error: Invalid Configuration: Dualstack and custom endpoint are not supported"},
        {{std::nullopt, std::nullopt, false, false}, "error: Invalid Configuration: Missing Region"},
        {{std::nullopt, "eu-west-3", false, false}, at("", "eu-west-3", "tazucloud.com")},
        {{std::nullopt, "us-east-1", true, true}, at("-fips", "us-east-1", "tazucloud.com")},
        {{std::nullopt, "us-west-2", true, true}, at("-fips", "us-west-2", "tazucloud.com")},
        {{std::nullopt, "eu-west-3", true, true}, at("-fips", "eu-west-3", "api.tazu")},
        {{std::nullopt, "eu-west-3", false, true}, at("-fips", "eu-west-3", "tazucloud.com")},
        {{std::nullopt, "eu-west-3", true, false}, at("", "eu-west-3", "tazucloud.com")},
        {{std::nullopt, "cn-north-1", true, false}, at("", "cn-north-1", "api.tazucloud.com.cn")},
        {{std::nullopt, "us-iso-east-1", true, false},
         "error: DualStack is enabled but this partition does not support DualStack"},
        {{std::nullopt, "us-iso-east-1", true, true},
         "error: FIPS and DualStack are enabled, but this partition does not support one or both"},
    };
}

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
