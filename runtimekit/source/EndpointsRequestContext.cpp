/*
 * Gathers the named parameters of an endpoint lookup in a C request context, which the object owns
 * from constructor to destructor. The add overloads skip an absent optional without error and
 * throw when the C call fails.
 */
#include "runtimekit/EndpointsRequestContext.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/sdkutils/endpoints_rule_engine.h>

namespace runtimekit {

// A throw here means the destructor never runs, so a constructed object has a non-null context.
EndpointsRequestContext::EndpointsRequestContext() : rawValue_(tazu_endpoints_request_context_new(processAllocator())) {
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

EndpointsRequestContext::~EndpointsRequestContext() {
    tazu_endpoints_request_context_release(rawValue_);
}

void EndpointsRequestContext::add(std::string_view name, const std::optional<std::string> &value) {
    // Only absence is skipped: a present but empty string is still added.
    if (value && tazu_endpoints_request_context_add_string(
                     processAllocator(), rawValue_, cursorOver(name), cursorOver(*value)) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

void EndpointsRequestContext::add(std::string_view name, std::optional<bool> value) {
    if (value &&
        tazu_endpoints_request_context_add_boolean(processAllocator(), rawValue_, cursorOver(name), *value) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

void EndpointsRequestContext::add(std::string_view name, const std::optional<std::vector<std::string>> &value) {
    if (!value) {
        return;
    }
    // Named so that the array behind data() lives through the C call. An empty list is still
    // passed on, with a size of zero.
    CursorArray values(*value);
    if (tazu_endpoints_request_context_add_string_array(
            processAllocator(), rawValue_, cursorOver(name), values.data(), values.size()) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

} // namespace runtimekit
