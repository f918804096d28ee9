// The pool, identity record, developer identity, role and tag operations through the client over the in-process
// engine, each as a row: what it sends (target, body as parsed JSON, signed or not), the answer scripted for it and
// what the caller gets, the output as its debug text without its absent members. Then the four enumerations, the
// dispatch of their error lists against each other's codes, and UnlinkIdentityInput's redacting text.

#include "clients/identitypool/Enumerations.h"
#include "clients/identitypool/Errors.h"
#include "clients/identitypool/OstrelIdentityClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/Outcomes.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "clientruntime/HTTPContextKeys.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace clients::identitypool::recordstest {
namespace {

using namespace clients::identitypool::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
namespace types = OstrelIdentityClientTypes;
using Strings = std::map<std::string, std::string>;
using Call = std::function<platform::async::Task<std::string>(const OstrelIdentityClient &)>;

// A debug text without its absent members, so that a row names only what the answer held.
std::string shown(std::string text) {
    static const std::regex absentThenMore(R"(\b\w+: nil, )");
    static const std::regex moreThenAbsent(R"(, \w+: nil\b)");
    static const std::regex aloneAbsent(R"(\(\w+: nil\))");
    text = std::regex_replace(text, absentThenMore, "");
    text = std::regex_replace(text, moreThenAbsent, "");
    return std::regex_replace(text, aloneAbsent, "()");
}

std::string seconds(const std::optional<clientruntime::Instant> &value) {
    return value ? std::to_string(value->time_since_epoch().count()) : "-";
}

std::string extra(const DescribeIdentityOutput &out) {
    return " seconds " + seconds(out.creationDate) + " " + seconds(out.lastModifiedDate);
}

template <typename Output> std::string extra(const Output &) {
    return "";
}

template <typename Method, typename Input>
platform::async::Task<std::string> describedCall(const OstrelIdentityClient &client, Method method, Input input) {
    auto call = (client.*method)(std::move(input));
    const auto out = co_await std::move(call);
    co_return shown(describe(out)) + extra(out);
}

template <typename Method, typename Input> Call with(Method method, Input input) {
    return [method, input](const OstrelIdentityClient &client) { return describedCall(client, method, input); };
}

struct Row {
    const char *name;
    const char *operation;
    bool isSigned;
    Call call;
    const char *body;
    ScriptedAnswer answer;
    std::string want;
    // LimitExceededException is retried: every attempt gets the same answer.
    std::size_t attempts = 1;
};

using C = OstrelIdentityClient;
const char *const kEmptyPool =
    R"(allowUnauthenticatedIdentities: false, identityPoolId: Optional(""), identityPoolName: Optional(""))";

const std::vector<Row> &rows() {
    static const std::vector<Row> rows = {
        // Pools.
        {"create without any member",
         "CreateIdentityPool",
         true,
         with(&C::createIdentityPool, CreateIdentityPoolInput{}),
         "{}",
         {200, "{}", {}},
         std::string("CreateIdentityPoolOutput(") + kEmptyPool + ")"},
        {"create with false written, a provider with only its name, and the stored pool read back",
         "CreateIdentityPool",
         true,
         with(
             &C::createIdentityPool,
             CreateIdentityPoolInput{
                 .allowUnauthenticatedIdentities = false,
                 .ostrelIdentityProviders = std::vector{types::OstrelIdentityProvider{.providerName = "prov"}},
                 .identityPoolName = "pool",
                 .identityPoolTags = Strings{}}),
         R"({"AllowUnauthenticatedIdentities": false, "OstrelIdentityProviders": [{"ProviderName": "prov"}],
             "IdentityPoolName": "pool", "IdentityPoolTags": {}})",
         {200,
          R"({"IdentityPoolId": "eu:p1", "IdentityPoolName": "pool", "AllowUnauthenticatedIdentities": true,
              "OstrelIdentityProviders": [{"ProviderName": "prov", "ClientId": "c1", "ServerSideTokenCheck": false}],
              "IdentityPoolTags": {"k": "v", "gone": null}, "OpenIdConnectProviderZERNAs": ["zrn:o"],
              "SupportedLoginProviders": {}})",
          {}},
         R"(CreateIdentityPoolOutput(allowUnauthenticatedIdentities: true, ostrelIdentityProviders: Optional([OstrelIdentityProvider(clientId: Optional("c1"), providerName: Optional("prov"), serverSideTokenCheck: Optional(false))]), identityPoolId: Optional("eu:p1"), identityPoolName: Optional("pool"), identityPoolTags: Optional(["k": "v"]), openIdConnectProviderZERNAs: Optional(["zrn:o"]), supportedLoginProviders: Optional([:])))"},
        {"create answered ResourceNotFoundException, not on its list",
         "CreateIdentityPool",
         true,
         with(&C::createIdentityPool, CreateIdentityPoolInput{}),
         "{}",
         {400, R"({"__type": "ResourceNotFoundException"})", {}},
         "unknown ResourceNotFoundException -"},
        {"describe a pool answered {}",
         "DescribeIdentityPool",
         true,
         with(&C::describeIdentityPool, DescribeIdentityPoolInput{.identityPoolId = "eu:p1"}),
         R"({"IdentityPoolId": "eu:p1"})",
         {200, "{}", {}},
         std::string("DescribeIdentityPoolOutput(") + kEmptyPool + ")"},
        {"describe: a null provider fails the call",
         "DescribeIdentityPool",
         true,
         with(&C::describeIdentityPool, DescribeIdentityPoolInput{}),
         "{}",
         {200, R"({"IdentityPoolId": "eu:p1", "OstrelIdentityProviders": [{"ProviderName": "p"}, null]})", {}},
         "requiredValueNotPresent"},
        {"update with defaults still writes AllowUnauthenticatedIdentities",
         "UpdateIdentityPool",
         true,
         with(&C::updateIdentityPool, UpdateIdentityPoolInput{}),
         R"({"AllowUnauthenticatedIdentities": false})",
         {200, "{}", {}},
         std::string("UpdateIdentityPoolOutput(") + kEmptyPool + ")"},
        {"update with every member; a number among the resource names fails the call",
         "UpdateIdentityPool",
         true,
         with(
             &C::updateIdentityPool,
             UpdateIdentityPoolInput{
                 .allowClassicFlow = true,
                 .allowUnauthenticatedIdentities = true,
                 .ostrelIdentityProviders = std::vector<types::OstrelIdentityProvider>{},
                 .developerProviderName = "dev",
                 .identityPoolId = "eu:p1",
                 .identityPoolName = "pool",
                 .identityPoolTags = Strings{{"k", "v"}},
                 .openIdConnectProviderZERNAs = std::vector<std::string>{"zrn:o"},
                 .samlProviderZERNAs = std::vector<std::string>{},
                 .supportedLoginProviders = Strings{{"a.test", "app"}}}),
         R"({"AllowClassicFlow": true, "AllowUnauthenticatedIdentities": true, "OstrelIdentityProviders": [],
             "DeveloperProviderName": "dev", "IdentityPoolId": "eu:p1", "IdentityPoolName": "pool",
             "IdentityPoolTags": {"k": "v"}, "OpenIdConnectProviderZERNAs": ["zrn:o"], "SamlProviderZERNAs": [],
             "SupportedLoginProviders": {"a.test": "app"}})",
         {200, R"({"SamlProviderZERNAs": ["zrn:s", 1]})", {}},
         "requiredValueNotPresent"},
        {"update answered ResourceNotFoundException",
         "UpdateIdentityPool",
         true,
         with(&C::updateIdentityPool, UpdateIdentityPoolInput{}),
         R"({"AllowUnauthenticatedIdentities": false})",
         {400, R"({"__type": "ResourceNotFoundException", "Message": "no pool"})", {}},
         "modeled ResourceNotFoundException no pool"},
        // Identity records.
        {"describe an identity: a fraction of a second and a numeric string",
         "DescribeIdentity",
         true,
         with(&C::describeIdentity, DescribeIdentityInput{.identityId = "eu:i1"}),
         R"({"IdentityId": "eu:i1"})",
         {200,
          R"({"IdentityId": "eu:i1", "CreationDate": 1700000000.25, "LastModifiedDate": "1700000100",
              "Logins": ["a.test"]})",
          {}},
         R"(DescribeIdentityOutput(creationDate: Optional(2023-11-14 22:13:20 +0000), identityId: Optional("eu:i1"), lastModifiedDate: Optional(2023-11-14 22:15:00 +0000), logins: Optional(["a.test"])) seconds 1700000000.250000 1700000100.000000)"},
        {"describe an identity: an ISO date is absent and no error",
         "DescribeIdentity",
         true,
         with(&C::describeIdentity, DescribeIdentityInput{}),
         "{}",
         {200, R"({"CreationDate": "2026-12-19T16:00:00Z", "IdentityId": "eu:i1"})", {}},
         R"(DescribeIdentityOutput(identityId: Optional("eu:i1")) seconds - -)"},
        {"describe an identity answered ResourceConflictException, not on its list",
         "DescribeIdentity",
         true,
         with(&C::describeIdentity, DescribeIdentityInput{}),
         "{}",
         {400, R"({"__type": "ResourceConflictException"})", {}},
         "unknown ResourceConflictException -"},
        {"list identities: false and 0 written, no next token",
         "ListIdentities",
         true,
         with(
             &C::listIdentities,
             ListIdentitiesInput{.hideDisabled = false, .identityPoolId = "eu:p1", .maxResults = 0}),
         R"({"HideDisabled": false, "IdentityPoolId": "eu:p1", "MaxResults": 0})",
         {200,
          R"({"Identities": [{"IdentityId": "eu:i1", "Logins": [], "CreationDate": 5}], "IdentityPoolId": "eu:p1"})",
          {}},
         R"(ListIdentitiesOutput(identities: Optional([IdentityDescription(creationDate: Optional(1970-01-01 00:00:05 +0000), identityId: Optional("eu:i1"), logins: Optional([]))]), identityPoolId: Optional("eu:p1")))"},
        {"list identities: a null identity fails the call",
         "ListIdentities",
         true,
         with(&C::listIdentities, ListIdentitiesInput{}),
         "{}",
         {200, R"({"Identities": [{"IdentityId": "eu:i1"}, null], "NextToken": "n"})", {}},
         "requiredValueNotPresent"},
        {"delete identities: an empty list is sent, a known and an unknown code read",
         "DeleteIdentities",
         true,
         with(&C::deleteIdentities, DeleteIdentitiesInput{.identityIdsToDelete = std::vector<std::string>{}}),
         R"({"IdentityIdsToDelete": []})",
         {200,
          R"({"UnprocessedIdentityIds": [{"IdentityId": "eu:i1", "ErrorCode": "AccessDenied"},
                                          {"IdentityId": "eu:i2", "ErrorCode": "Throttled"}]})",
          {}},
         R"(DeleteIdentitiesOutput(unprocessedIdentityIds: Optional([UnprocessedIdentityId(errorCode: Optional(accessDenied), identityId: Optional("eu:i1")), UnprocessedIdentityId(errorCode: Optional(sdkUnknown("Throttled")), identityId: Optional("eu:i2"))])))"},
        {"delete identities: an absent list is not sent, an empty answer list is present",
         "DeleteIdentities",
         true,
         with(&C::deleteIdentities, DeleteIdentitiesInput{}),
         "{}",
         {200, R"({"UnprocessedIdentityIds": []})", {}},
         "DeleteIdentitiesOutput(unprocessedIdentityIds: Optional([]))"},
        {"delete identities answered LimitExceededException, not on its list",
         "DeleteIdentities",
         true,
         with(&C::deleteIdentities, DeleteIdentitiesInput{}),
         "{}",
         {400, R"({"__type": "LimitExceededException"})", {}},
         "unknown LimitExceededException -",
         3},
        {"unlink a login: unsigned, empty logins sent, a body that is not JSON",
         "UnlinkIdentity",
         false,
         with(
             &C::unlinkIdentity,
             UnlinkIdentityInput{
                 .identityId = "eu:i1", .logins = Strings{}, .loginsToRemove = std::vector<std::string>{"a.test"}}),
         R"({"IdentityId": "eu:i1", "Logins": {}, "LoginsToRemove": ["a.test"]})",
         {200, "not json", {}},
         "UnlinkIdentityOutput()"},
        // Developer identities.
        {"look up with a pool and an identity only; an empty list present, a numeric id absent",
         "LookupDeveloperIdentity",
         true,
         with(
             &C::lookupDeveloperIdentity,
             LookupDeveloperIdentityInput{.identityId = "eu:i1", .identityPoolId = "eu:p1"}),
         R"({"IdentityId": "eu:i1", "IdentityPoolId": "eu:p1"})",
         {200, R"({"DeveloperUserIdentifierList": [], "IdentityId": 7})", {}},
         "LookupDeveloperIdentityOutput(developerUserIdentifierList: Optional([]))"},
        {"look up with every member and a zero page size; a list given as an object is absent",
         "LookupDeveloperIdentity",
         true,
         with(
             &C::lookupDeveloperIdentity,
             LookupDeveloperIdentityInput{
                 .developerUserIdentifier = "u1",
                 .identityId = "eu:i1",
                 .identityPoolId = "eu:p1",
                 .maxResults = 0,
                 .nextToken = "n1"}),
         R"({"DeveloperUserIdentifier": "u1", "IdentityId": "eu:i1", "IdentityPoolId": "eu:p1", "MaxResults": 0,
             "NextToken": "n1"})",
         {200, R"({"DeveloperUserIdentifierList": {"a": "b"}, "IdentityId": "eu:i1", "NextToken": "n2"})", {}},
         R"(LookupDeveloperIdentityOutput(identityId: Optional("eu:i1"), nextToken: Optional("n2")))"},
        {"look up: a null among the identifiers fails the call",
         "LookupDeveloperIdentity",
         true,
         with(&C::lookupDeveloperIdentity, LookupDeveloperIdentityInput{}),
         "{}",
         {200, R"({"DeveloperUserIdentifierList": ["u1", null]})", {}},
         "requiredValueNotPresent"},
        {"look up answered without any code",
         "LookupDeveloperIdentity",
         true,
         with(&C::lookupDeveloperIdentity, LookupDeveloperIdentityInput{}),
         "{}",
         {400, R"({"Message": "m"})", {}},
         "missingRequiredData"},
        {"merge with every member, an empty answer",
         "MergeDeveloperIdentities",
         true,
         with(
             &C::mergeDeveloperIdentities,
             MergeDeveloperIdentitiesInput{
                 .destinationUserIdentifier = "u2",
                 .developerProviderName = "dev",
                 .identityPoolId = "eu:p1",
                 .sourceUserIdentifier = "u1"}),
         R"({"DestinationUserIdentifier": "u2", "DeveloperProviderName": "dev", "IdentityPoolId": "eu:p1",
             "SourceUserIdentifier": "u1"})",
         {200, "", {}},
         "MergeDeveloperIdentitiesOutput()"},
        {"merge answered ExternalServiceException, not on its list",
         "MergeDeveloperIdentities",
         true,
         with(&C::mergeDeveloperIdentities, MergeDeveloperIdentitiesInput{}),
         "{}",
         {400, R"({"__type": "ExternalServiceException"})", {}},
         "unknown ExternalServiceException -"},
        {"unlink a developer identity: any success body",
         "UnlinkDeveloperIdentity",
         true,
         with(
             &C::unlinkDeveloperIdentity,
             UnlinkDeveloperIdentityInput{
                 .developerProviderName = "dev",
                 .developerUserIdentifier = "u1",
                 .identityId = "eu:i1",
                 .identityPoolId = "eu:p1"}),
         R"({"DeveloperProviderName": "dev", "DeveloperUserIdentifier": "u1", "IdentityId": "eu:i1",
             "IdentityPoolId": "eu:p1"})",
         {200, "<html>", {}},
         "UnlinkDeveloperIdentityOutput()"},
        // Roles and principal tags.
        {"set roles with an empty mapping map and no roles",
         "SetIdentityPoolRoles",
         true,
         with(
             &C::setIdentityPoolRoles,
             SetIdentityPoolRolesInput{
                 .identityPoolId = "eu:p1", .roleMappings = std::map<std::string, types::RoleMapping>{}}),
         R"({"IdentityPoolId": "eu:p1", "RoleMappings": {}})",
         {200, "not json", {}},
         "SetIdentityPoolRolesOutput()"},
        {"set roles: without a configuration, a configuration without rules, empty rules, an unknown match type",
         "SetIdentityPoolRoles",
         true,
         with(
             &C::setIdentityPoolRoles,
             SetIdentityPoolRolesInput{
                 .roleMappings =
                     std::map<std::string, types::RoleMapping>{
                         {"a",
                          {.ambiguousRoleResolution = types::AmbiguousRoleResolutionType::deny,
                           .type = types::RoleMappingType::token}},
                         {"b",
                          {.rulesConfiguration = types::RulesConfigurationType{},
                           .type = types::RoleMappingType::rules}},
                         {"c",
                          {.rulesConfiguration =
                               types::RulesConfigurationType{.rules = std::vector<types::MappingRule>{}},
                           .type = types::RoleMappingType::rules}},
                         {"d",
                          {.rulesConfiguration =
                               types::RulesConfigurationType{
                                   .rules = std::vector{types::MappingRule{
                                       .claim = "aud",
                                       .matchType = types::MappingRuleMatchType("Prefix"),
                                       .roleZERNA = "zrn:r",
                                       .value = "v"}}},
                           .type = types::RoleMappingType("Rules")}}},
                 .roles = Strings{{"authenticated", "zrn:r1"}}}),
         R"({"RoleMappings": {"a": {"AmbiguousRoleResolution": "Deny", "Type": "Token"},
                              "b": {"RulesConfiguration": {}, "Type": "Rules"},
                              "c": {"RulesConfiguration": {"Rules": []}, "Type": "Rules"},
                              "d": {"RulesConfiguration": {"Rules": [{"Claim": "aud", "MatchType": "Prefix",
                                                                      "RoleZERNA": "zrn:r", "Value": "v"}]},
                                    "Type": "Rules"}},
             "Roles": {"authenticated": "zrn:r1"}})",
         {200, "{}", {}},
         "SetIdentityPoolRolesOutput()"},
        {"get roles: a mapping from {}, a rule with only a claim, a configuration {}, null and other kinds",
         "GetIdentityPoolRoles",
         true,
         with(&C::getIdentityPoolRoles, GetIdentityPoolRolesInput{.identityPoolId = "eu:p1"}),
         R"({"IdentityPoolId": "eu:p1"})",
         {200,
          R"({"IdentityPoolId": "eu:p1", "Roles": {"a": "zrn:r1", "b": null},
              "RoleMappings": {"m1": {}, "m2": {"Type": "Rules", "RulesConfiguration": {}, "AmbiguousRoleResolution": "AuthenticatedRole"},
                               "m3": {"Type": "Rules", "RulesConfiguration": {"Rules": [{"Claim": "aud"}]}},
                               "m4": null, "m5": "text", "m6": {"Type": "Token", "RulesConfiguration": null},
                               "m7": {"Type": "rules", "RulesConfiguration": {"Rules": {"Claim": "x"}}}}})",
          {}},
         R"(GetIdentityPoolRolesOutput(identityPoolId: Optional("eu:p1"), roleMappings: Optional(["m1": RoleMapping(type: Optional(sdkUnknown(""))), "m2": RoleMapping(ambiguousRoleResolution: Optional(authenticatedRole), rulesConfiguration: Optional(RulesConfigurationType(rules: Optional([]))), type: Optional(rules)), "m3": RoleMapping(rulesConfiguration: Optional(RulesConfigurationType(rules: Optional([MappingRule(claim: Optional("aud"), matchType: Optional(sdkUnknown("")), roleZERNA: Optional(""), value: Optional(""))]))), type: Optional(rules)), "m5": RoleMapping(type: Optional(sdkUnknown(""))), "m6": RoleMapping(type: Optional(token)), "m7": RoleMapping(rulesConfiguration: Optional(RulesConfigurationType(rules: Optional([]))), type: Optional(sdkUnknown("rules")))]), roles: Optional(["a": "zrn:r1"])))"},
        {"get roles: a null rule fails the call rather than dropping the mapping's rules",
         "GetIdentityPoolRoles",
         true,
         with(&C::getIdentityPoolRoles, GetIdentityPoolRolesInput{}),
         "{}",
         {200,
          R"({"RoleMappings": {"m": {"Type": "Rules", "RulesConfiguration": {"Rules": [{"Claim": "aud"}, null]}}}})",
          {}},
         "requiredValueNotPresent"},
        {"get roles: a role that is a number fails the call",
         "GetIdentityPoolRoles",
         true,
         with(&C::getIdentityPoolRoles, GetIdentityPoolRolesInput{}),
         "{}",
         {200, R"({"Roles": {"a": "zrn:r1", "b": 2}})", {}},
         "requiredValueNotPresent"},
        {"get principal tags: UseDefaults as a string is absent",
         "GetPrincipalTagAttributeMap",
         true,
         with(
             &C::getPrincipalTagAttributeMap,
             GetPrincipalTagAttributeMapInput{.identityPoolId = "eu:p1", .identityProviderName = "prov"}),
         R"({"IdentityPoolId": "eu:p1", "IdentityProviderName": "prov"})",
         {200,
          R"({"IdentityPoolId": "eu:p1", "IdentityProviderName": "prov", "PrincipalTags": {"k": "v"}, "UseDefaults": "true"})",
          {}},
         R"(GetPrincipalTagAttributeMapOutput(identityPoolId: Optional("eu:p1"), identityProviderName: Optional("prov"), principalTags: Optional(["k": "v"])))"},
        {"set principal tags with false and an empty map written", "SetPrincipalTagAttributeMap", true, with(&C::setPrincipalTagAttributeMap, SetPrincipalTagAttributeMapInput{.principalTags = Strings{}, .useDefaults = false}), R"({"PrincipalTags": {}, "UseDefaults": false})", {200, R"({"PrincipalTags": {}, "UseDefaults": false})", {}}, "SetPrincipalTagAttributeMapOutput(principalTags: Optional([:]), useDefaults: Optional(false))"},
        // Resource tags.
        {"list tags without a resource; Tags null is absent",
         "ListTagsForResource",
         true,
         with(&C::listTagsForResource, ListTagsForResourceInput{}),
         "{}",
         {200, R"({"Tags": null})", {}},
         "ListTagsForResourceOutput()"},
        {"list tags: an array is absent",
         "ListTagsForResource",
         true,
         with(&C::listTagsForResource, ListTagsForResourceInput{.resourceZerna = "zrn:p"}),
         R"({"ResourceZerna": "zrn:p"})",
         {200, R"({"Tags": []})", {}},
         "ListTagsForResourceOutput()"},
        {"list tags: a null value is left out",
         "ListTagsForResource",
         true,
         with(&C::listTagsForResource, ListTagsForResourceInput{}),
         "{}",
         {200, R"({"Tags": {"a": "1", "b": null, "c": "3"}})", {}},
         R"(ListTagsForResourceOutput(tags: Optional(["a": "1", "c": "3"])))"},
        {"list tags: a number fails the call",
         "ListTagsForResource",
         true,
         with(&C::listTagsForResource, ListTagsForResourceInput{}),
         "{}",
         {200, R"({"Tags": {"a": "1", "b": 2}})", {}},
         "requiredValueNotPresent"},
        {"tag with an empty map; a body that is not JSON",
         "TagResource",
         true,
         with(&C::tagResource, TagResourceInput{.resourceZerna = "zrn:p", .tags = Strings{}}),
         R"({"ResourceZerna": "zrn:p", "Tags": {}})",
         {200, "not json", {}},
         "TagResourceOutput()"},
        {"tag answered LimitExceededException, not on its list",
         "TagResource",
         true,
         with(&C::tagResource, TagResourceInput{.resourceZerna = "zrn:p"}),
         R"({"ResourceZerna": "zrn:p"})",
         {400, R"({"__type": "LimitExceededException"})", {}},
         "unknown LimitExceededException -",
         3},
        {"untag with an empty key list",
         "UntagResource",
         true,
         with(&C::untagResource, UntagResourceInput{.resourceZerna = "zrn:p", .tagKeys = std::vector<std::string>{}}),
         R"({"ResourceZerna": "zrn:p", "TagKeys": []})",
         {200, "<html>", {}},
         "UntagResourceOutput()"},
    };
    return rows;
}

TEST(RecordOperations, OneRowPerCall) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        Home::clean();
        auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{row.answer});
        auto journal = std::make_shared<Journal>();
        OstrelIdentityClientConfiguration::Settings settings = settingsOver(engine);
        settings.interceptorProviders = {{std::make_shared<ProbeProvider>("probe", journal)}};
        const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(std::move(settings)));
        std::string got;
        try {
            got = platform::async::syncWait(row.call(client));
        } catch (...) {
            got = describeError(std::current_exception());
        }
        EXPECT_EQ(got, row.want);
        const std::vector<SentRequest> all = engine->sent();
        ASSERT_EQ(all.size(), row.attempts);
        const SentRequest &sent = all[0];
        EXPECT_EQ(
            sent.request->headers().values("X-Kexo-Target"),
            std::vector<std::string>{std::string("TazuOstrelIdentityService.") + row.operation});
        EXPECT_TRUE(sameJSON(bytes(sent.body), row.body));
        ASSERT_FALSE(journal->contexts.empty());
        EXPECT_EQ(
            clientruntime::signingName(*journal->contexts[0]),
            row.isSigned ? std::optional<std::string>("ostrel-identity") : std::nullopt);
        const std::string authorization = sent.request->headers().value("Authorization").value_or("");
        EXPECT_EQ(authorization.find("/us-east-1/ostrel-identity/tazu4_request") != std::string::npos, row.isSigned)
            << authorization;
    }
}

// A mapping read back and written again must carry its rules unchanged: what the service sent is what goes back.
TEST(RecordOperations, RoleMappingsReadBackAreWrittenUnchanged) {
    const std::string mappings =
        R"({"m": {"Type": "Rules", "AmbiguousRoleResolution": "Deny", "RulesConfiguration": {"Rules": [
              {"Claim": "aud", "MatchType": "Equals", "RoleZERNA": "zrn:r1", "Value": "app"},
              {"Claim": "sub", "MatchType": "Prefix", "RoleZERNA": "zrn:r2", "Value": "x"}]}}})";
    const auto read = platform::async::syncWait(
        GetIdentityPoolRolesOutput::httpOutput(response(200, R"({"RoleMappings": )" + mappings + "}")));
    ASSERT_TRUE(read.roleMappings);
    EXPECT_TRUE(sameJSON(
        written(SetIdentityPoolRolesInput{.roleMappings = read.roleMappings}),
        R"({"RoleMappings": )" + mappings + "}"));
}

using Cases = std::vector<std::pair<std::string, std::string>>;

// allCases() holds exactly |want| (case name and raw value) in order; each raw value gives its case, the same word in
// other letter case and an unknown word give sdkUnknown carrying them, written back unchanged; sdkUnknown of a known
// raw value equals the named case and hashes alike.
template <typename E> void expectCases(const Cases &want) {
    Cases got;
    for (const E &value : E::allCases()) {
        got.emplace_back(value.caseName(), value.rawValue());
    }
    EXPECT_EQ(got, want);
    const std::hash<E> hash;
    for (const auto &[name, raw] : want) {
        SCOPED_TRACE(raw);
        const E value(raw);
        EXPECT_FALSE(value.isUnknown());
        EXPECT_EQ(value.caseName(), name);
        EXPECT_EQ(E::sdkUnknown(raw), value);
        EXPECT_EQ(hash(E::sdkUnknown(raw)), hash(value));
        std::string lower = raw;
        for (char &c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const E folded(lower);
        EXPECT_TRUE(folded.isUnknown());
        EXPECT_EQ(folded.rawValue(), lower);
        EXPECT_NE(folded, value);
    }
    const E unknown("Prefix");
    EXPECT_TRUE(unknown.isUnknown());
    EXPECT_EQ(unknown.rawValue(), "Prefix");
}

TEST(Enumerations, FourTables) {
    expectCases<types::ErrorCode>({{"accessDenied", "AccessDenied"}, {"internalServerError", "InternalServerError"}});
    expectCases<types::AmbiguousRoleResolutionType>({{"authenticatedRole", "AuthenticatedRole"}, {"deny", "Deny"}});
    expectCases<types::MappingRuleMatchType>(
        {{"contains", "Contains"}, {"equals", "Equals"}, {"notEqual", "NotEqual"}, {"startsWith", "StartsWith"}});
    expectCases<types::RoleMappingType>({{"rules", "Rules"}, {"token", "Token"}});
    // An unknown value goes back on the wire as it came.
    EXPECT_TRUE(sameJSON(
        written(types::MappingRule{.matchType = types::MappingRuleMatchType("Prefix")}), R"({"MatchType": "Prefix"})"));
}

// Each list against codes other lists hold, a listed code in other letter case, and no code at all.
TEST(RecordDispatch, ListsAgainstEachOthersCodes) {
    struct Case {
        const char *name;
        Dispatcher dispatcher;
        std::string code;
        bool modeled;
    };
    const Case cases[] = {
        {"create", &CreateIdentityPoolOutput::httpError, "ResourceNotFoundException", false},
        {"describe pool", &DescribeIdentityPoolOutput::httpError, "ResourceNotFoundException", true},
        {"update", &UpdateIdentityPoolOutput::httpError, "ResourceNotFoundException", true},
        {"create", &CreateIdentityPoolOutput::httpError, "LimitExceededException", true},
        {"update", &UpdateIdentityPoolOutput::httpError, "ConcurrentModificationException", true},
        {"create", &CreateIdentityPoolOutput::httpError, "ConcurrentModificationException", false},
        {"delete identities", &DeleteIdentitiesOutput::httpError, "LimitExceededException", false},
        {"delete identities", &DeleteIdentitiesOutput::httpError, "NotAuthorizedException", false},
        {"delete identities", &DeleteIdentitiesOutput::httpError, "TooManyRequestsException", true},
        {"list tags", &ListTagsForResourceOutput::httpError, "LimitExceededException", false},
        {"tag", &TagResourceOutput::httpError, "LimitExceededException", false},
        {"untag", &UntagResourceOutput::httpError, "LimitExceededException", false},
        {"untag", &UntagResourceOutput::httpError, "ResourceNotFoundException", true},
        {"unlink identity", &UnlinkIdentityOutput::httpError, "ResourceConflictException", true},
        {"unlink identity", &UnlinkIdentityOutput::httpError, "ExternalServiceException", true},
        {"describe identity", &DescribeIdentityOutput::httpError, "ResourceConflictException", false},
        {"list identities", &ListIdentitiesOutput::httpError, "ResourceNotFoundException", true},
        {"look up", &LookupDeveloperIdentityOutput::httpError, "ResourceConflictException", true},
        {"merge", &MergeDeveloperIdentitiesOutput::httpError, "LimitExceededException", false},
        {"unlink developer", &UnlinkDeveloperIdentityOutput::httpError, "resourceconflictexception", false},
        {"get roles", &GetIdentityPoolRolesOutput::httpError, "ResourceConflictException", true},
        {"get roles", &GetIdentityPoolRolesOutput::httpError, "ConcurrentModificationException", false},
        {"set roles", &SetIdentityPoolRolesOutput::httpError, "ConcurrentModificationException", true},
        {"get principal tags", &GetPrincipalTagAttributeMapOutput::httpError, "ResourceConflictException", false},
        {"set principal tags", &SetPrincipalTagAttributeMapOutput::httpError, "NotAuthorizedException", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.code);
        EXPECT_EQ(
            dispatched(c.dispatcher, 400, R"({"__type": ")" + c.code + R"("})"),
            (c.modeled ? "modeled " : "unknown ") + c.code + " -");
    }
    for (Dispatcher developer :
         {&LookupDeveloperIdentityOutput::httpError,
          &MergeDeveloperIdentitiesOutput::httpError,
          &UnlinkDeveloperIdentityOutput::httpError}) {
        EXPECT_EQ(dispatched(developer, 400, R"({"Message": "m"})"), "missingRequiredData");
    }
}

TEST(RecordDebugTexts, UnlinkIdentityInputHidesLoginValues) {
    const std::string one = UnlinkIdentityInput{
        .identityId = "eu:i1",
        .logins = Strings{{"a.test", "LOGIN-VALUE"}},
        .loginsToRemove = std::vector<std::string>{
            "a.test"}}.debugDescription();
    EXPECT_EQ(
        one,
        R"(UnlinkIdentityInput(identityId: Optional("eu:i1"), loginsToRemove: Optional(["a.test"]), logins: [keys: Optional(["a.test"]), values: "CONTENT_REDACTED"]))");
    EXPECT_EQ(one.find("LOGIN-VALUE"), std::string::npos);
    EXPECT_EQ(
        UnlinkIdentityInput{}.debugDescription(),
        R"(UnlinkIdentityInput(identityId: nil, loginsToRemove: nil, logins: [keys: nil, values: "CONTENT_REDACTED"]))");
}

} // namespace
} // namespace clients::identitypool::recordstest
