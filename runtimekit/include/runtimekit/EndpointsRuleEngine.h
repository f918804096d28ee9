#pragma once

#include "runtimekit/ResolvedEndpoint.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct tazu_endpoints_resolved_endpoint;
struct tazu_endpoints_rule_engine;

namespace runtimekit {

class EndpointsRequestContext;

// An endpoint rule set with the partitions it resolves against. Immutable: it may resolve any number of contexts,
// on several threads at once.
class EndpointsRuleEngine {
public:
    // Throws CommonRunTimeError: a partitions text that does not parse fails before the rule set is read.
    EndpointsRuleEngine(std::string_view partitions, std::string_view ruleSet);
    ~EndpointsRuleEngine();
    EndpointsRuleEngine(const EndpointsRuleEngine &) = delete;
    EndpointsRuleEngine &operator=(const EndpointsRuleEngine &) = delete;

    // The endpoint or the matching error rule's message. Throws CommonRunTimeError when no rule matches (the
    // exhausted rule set), for an endpoint without a URL (TAZU_ERROR_INVALID_ARGUMENT, "Url length can not be
    // zero"), and EndpointPropertyDecodingError for properties that are not a JSON object.
    [[nodiscard]] ResolvedEndpoint resolve(const EndpointsRequestContext &context) const;

    // The header table of a resolved endpoint of the endpoint kind.
    [[nodiscard]] static std::map<std::string, std::vector<std::string>>
    getHeaders(const tazu_endpoints_resolved_endpoint *rawValue);

    [[nodiscard]] tazu_endpoints_rule_engine *rawValue() const { return rawValue_; }

private:
    tazu_endpoints_rule_engine *rawValue_;
};

} // namespace runtimekit
