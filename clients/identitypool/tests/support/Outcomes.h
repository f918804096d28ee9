#pragma once

// What a call or a dispatcher ended with, as one line of text that the case tables compare.

#include "support/Bodies.h"

#include "sdkruntime/InvalidAccessKeyId.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clients/runners/ModeledServiceError.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/ReaderError.h"

#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clients::identitypool::testing {

inline std::string text(const std::optional<std::string> &value) {
    return value ? *value : "-";
}

// The error a call threw, as "Type code message": the modeled type's code, or the unknown error's.
inline std::string describeError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const clients::runners::ModeledServiceErrorBase &e) {
        return "modeled " + text(e.typeName()) + " " + text(e.message());
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        return "unknown " + text(e.typeName()) + " " + text(e.message());
    } catch (const sdkruntime::InvalidAccessKeyId &e) {
        return "InvalidAccessKeyId " + text(e.message());
    } catch (const clientruntime::BaseErrorDecodeError &e) {
        return e.errorCase() == clientruntime::BaseErrorDecodeError::Case::missingRequiredData ? "missingRequiredData"
                                                                                               : "decode error";
    } catch (const clientruntime::ReaderError &e) {
        return e.errorCase() == clientruntime::ReaderError::Case::requiredValueNotPresent ? "requiredValueNotPresent"
                                                                                          : "reader error";
    } catch (const std::exception &e) {
        return std::string("other ") + e.what();
    }
}

using Dispatcher = platform::async::Task<std::exception_ptr> (*)(std::shared_ptr<clientruntime::HTTPResponse>);

// One error response through a dispatcher, described as the call would throw it.
inline std::string dispatched(
    Dispatcher dispatcher, int status, std::string_view body, const std::map<std::string, std::string> &headers = {}) {
    try {
        const std::exception_ptr error = platform::async::syncWait(dispatcher(response(status, body, headers)));
        return describeError(error);
    } catch (...) {
        return describeError(std::current_exception());
    }
}

} // namespace clients::identitypool::testing
