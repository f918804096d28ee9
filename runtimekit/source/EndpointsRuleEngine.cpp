/*
 * Resolves endpoints by running a C rule engine, built from partitions and rule-set texts, over a
 * request context. The constructor parses both texts and keeps only the engine. resolve then turns
 * the C result into either an endpoint, with its URL, headers and properties, or an error message
 * raised by the rules. Failures of the C calls are thrown instead of returned.
 */
#include "runtimekit/EndpointsRuleEngine.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EndpointProperty.h"
#include "runtimekit/EndpointsRequestContext.h"

#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>
#include <tazu/sdkutils/endpoints_rule_engine.h>
#include <tazu/sdkutils/partitions.h>

#include <memory>

namespace runtimekit {

namespace {

// These deleters let unique_ptr release the C objects on every way out of a function, including
// the throws between two steps.
struct PartitionsDeleter {
    void operator()(tazu_partitions_config *partitions) const { tazu_partitions_config_release(partitions); }
};
struct RuleSetDeleter {
    void operator()(tazu_endpoints_ruleset *ruleSet) const { tazu_endpoints_ruleset_release(ruleSet); }
};
struct ResolvedDeleter {
    void operator()(tazu_endpoints_resolved_endpoint *resolved) const {
        tazu_endpoints_resolved_endpoint_release(resolved);
    }
};

} // namespace

// Both texts must parse before the engine is made. The local pointers drop this constructor's
// references on success and on failure alike; if it throws, the destructor does not run and there
// is no engine to release.
EndpointsRuleEngine::EndpointsRuleEngine(std::string_view partitions, std::string_view ruleSet) : rawValue_(nullptr) {
    std::unique_ptr<tazu_partitions_config, PartitionsDeleter> parsedPartitions(
        tazu_partitions_config_new_from_string(processAllocator(), cursorOver(partitions)));
    if (!parsedPartitions) {
        CommonRunTimeError::throwLastError();
    }
    std::unique_ptr<tazu_endpoints_ruleset, RuleSetDeleter> parsedRuleSet(
        tazu_endpoints_ruleset_new_from_string(processAllocator(), cursorOver(ruleSet)));
    if (!parsedRuleSet) {
        CommonRunTimeError::throwLastError();
    }
    // The engine takes references of its own on both.
    rawValue_ = tazu_endpoints_rule_engine_new(processAllocator(), parsedRuleSet.get(), parsedPartitions.get());
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

EndpointsRuleEngine::~EndpointsRuleEngine() {
    tazu_endpoints_rule_engine_release(rawValue_);
}

// Callers must handle two kinds of failure: an error result chosen by the rules comes back as a
// value, while a C failure or malformed properties text is thrown.
ResolvedEndpoint EndpointsRuleEngine::resolve(const EndpointsRequestContext &context) const {
    tazu_endpoints_resolved_endpoint *out = nullptr;
    if (tazu_endpoints_rule_engine_resolve(rawValue_, context.rawValue(), &out) != 0) {
        CommonRunTimeError::throwLastError();
    }
    // Owns the result until return. The texts taken from it are copied or decoded before then, so
    // the returned value does not depend on it.
    std::unique_ptr<tazu_endpoints_resolved_endpoint, ResolvedDeleter> resolved(out);

    // Whatever is not an endpoint is read as an error result.
    if (tazu_endpoints_resolved_endpoint_get_type(resolved.get()) != TAZU_ENDPOINTS_RESOLVED_ENDPOINT) {
        tazu_byte_cursor message{};
        if (tazu_endpoints_resolved_endpoint_get_error(resolved.get(), &message) != 0) {
            CommonRunTimeError::throwLastError();
        }
        return ResolvedEndpoint::error(stringFromCursor(message));
    }

    ResolvedEndpoint::Endpoint endpoint;
    tazu_byte_cursor url{};
    if (tazu_endpoints_resolved_endpoint_get_url(resolved.get(), &url) != 0) {
        CommonRunTimeError::throwLastError();
    }
    if (url.len == 0) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "Url length can not be zero"));
    }
    endpoint.url = stringFromCursor(url);
    endpoint.headers = getHeaders(resolved.get());

    tazu_byte_cursor properties{};
    if (tazu_endpoints_resolved_endpoint_get_properties(resolved.get(), &properties) != 0) {
        CommonRunTimeError::throwLastError();
    }
    // Zero length means no properties. It must not reach decodeProperties, which throws on empty
    // text because that is not JSON.
    if (properties.len > 0) {
        EndpointProperty::Dictionary decoded = EndpointProperty::decodeProperties(
            std::string_view(reinterpret_cast<const char *>(properties.ptr), properties.len));
        for (const auto &[name, property] : decoded) {
            endpoint.properties.emplace(name, property.erasedValue());
        }
    }
    return ResolvedEndpoint::endpoint(std::move(endpoint));
}

// Copies the C table into a map of owned strings. A missing table gives an empty map, and a name
// whose value list is null stays in the map with no values.
std::map<std::string, std::vector<std::string>>
EndpointsRuleEngine::getHeaders(const tazu_endpoints_resolved_endpoint *rawValue) {
    const tazu_hash_table *table = nullptr;
    if (tazu_endpoints_resolved_endpoint_get_headers(rawValue, &table) != 0) {
        CommonRunTimeError::throwLastError();
    }
    std::map<std::string, std::vector<std::string>> headers;
    if (table == nullptr) {
        return headers;
    }
    for (tazu_hash_iter iter = tazu_hash_iter_begin(table); !tazu_hash_iter_done(&iter); tazu_hash_iter_next(&iter)) {
        // The table stores untyped pointers: these casts rely on its keys being strings and its
        // values being string lists.
        const auto *name = static_cast<const tazu_string *>(iter.element.key);
        const auto *values = static_cast<const tazu_array_list *>(iter.element.value);
        headers.insert_or_assign(
            stringFromTazuString(name),
            values != nullptr ? stringsFromStringList(*values) : std::vector<std::string>{});
    }
    return headers;
}

} // namespace runtimekit
