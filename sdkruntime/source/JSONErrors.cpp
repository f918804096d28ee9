// The JSON protocols' base errors, the clean-up of their codes and the query-compatible details.
#include "sdkruntime/ParseError.h"
#include "sdkruntime/RestJSONError.h"
#include "sdkruntime/TazuJSONError.h"
#include "sdkruntime/TazuQueryCompatibleErrorDetails.h"

#include "sdkruntime/ResponseRequestIDs.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/TextUtilities.h"

namespace sdkruntime {

namespace {

// A null reader counts as a missing field, so both error constructors can ask for body members
// without first checking that a body was parsed.
std::optional<std::string> member(const std::shared_ptr<clientruntime::json::Reader> &reader, const char *name) {
    if (!reader) {
        return std::nullopt;
    }
    return (*reader)[name]->readStringIfPresent();
}

// The response header wins, then the body's "code", then "__type". Each test is for presence, so a
// header with an empty value still hides the body's fields. The text comes back raw, and the
// constructors pass it through sanitizeErrorType.
std::optional<std::string>
errorType(const clientruntime::HTTPResponse &response, const std::shared_ptr<clientruntime::json::Reader> &reader) {
    if (std::optional<std::string> header = response.headers().value(RestJSONError::X_KEXON_ERROR_TYPE_HEADER_NAME)) {
        return header;
    }
    if (std::optional<std::string> code = member(reader, "code")) {
        return code;
    }
    return member(reader, "__type");
}

// Returns the reference it was given, so a constructor can check and dereference in one
// expression. The result lives only as long as the pointer passed in, which for both callers is
// the httpResponse_ member.
const std::shared_ptr<clientruntime::HTTPResponse> &required(const std::shared_ptr<clientruntime::HTTPResponse> &r) {
    if (!r) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    return r;
}

} // namespace

// Keeps what stands between the first '#' and the next ':' and trims it. For example,
// "com.example#NotFound: extra" becomes "NotFound: extra" and then "NotFound". The '#' has to be
// handled first: for "a:b#C" this order gives "C", while cutting at the colon first would give
// "a". Text with neither mark is only trimmed.
std::string sanitizeErrorType(const std::string &type) {
    std::string code = type;
    if (const std::size_t hash = code.find('#'); hash != std::string::npos) {
        code = code.substr(hash + 1);
    }
    if (const std::size_t colon = code.find(':'); colon != std::string::npos) {
        code = code.substr(0, colon);
    }
    return clientruntime::trim(code);
}

std::string ParseError::debugDescription() const {
    switch (case_) {
        case Case::malformedErrorString:
            return "value is malformed";
        case Case::emptyCode:
            return "code is empty";
        case Case::emptyType:
            return "type is empty";
        case Case::missingQueryErrorData:
            return "x-kexon-query-error header not found";
    }
    // Reached only when case_ holds a value outside the enumerators. The switch has no default, so
    // a compiler can still warn about an unhandled new case.
    return "value is malformed";
}

// Splits "code;type" at the first semicolon, so "A;B;C" gives code "A" and type "B;C". Nothing is
// trimmed. The code is checked before the type, so a lone ";" reports emptyCode.
std::shared_ptr<const TazuQueryCompatibleErrorDetails>
TazuQueryCompatibleErrorDetails::parse(const std::optional<std::string> &value) {
    if (!value) {
        throw ParseError(ParseError::Case::missingQueryErrorData);
    }
    const std::size_t separator = value->find(';');
    if (separator == std::string::npos) {
        throw ParseError(ParseError::Case::malformedErrorString);
    }
    std::string code = value->substr(0, separator);
    std::string type = value->substr(separator + 1);
    if (code.empty()) {
        throw ParseError(ParseError::Case::emptyCode);
    }
    if (type.empty()) {
        throw ParseError(ParseError::Case::emptyType);
    }
    return std::make_shared<const TazuQueryCompatibleErrorDetails>(std::move(code), std::move(type));
}

TazuJSONError::TazuJSONError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::json::Reader> responseReader,
    bool,
    std::optional<std::string> code)
    : httpResponse_(std::move(httpResponse)), responseReader_(std::move(responseReader)) {
    // Runs even when the caller supplies a code, because required() is also what rejects a null
    // response. It reads the members, since the parameters have already been moved from.
    const std::optional<std::string> type = errorType(*required(httpResponse_), responseReader_);
    // The services write "message"; "Message" first, as the protocol names it.
    message_ = member(responseReader_, "Message");
    if (!message_) {
        message_ = member(responseReader_, "message");
    }
    requestID_ = member(responseReader_, "RequestId");
    // A code from the caller outranks the type found in the response. Construction fails only when
    // both are absent.
    const std::optional<std::string> chosen = code ? code : type;
    if (!chosen) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    // A code passed in by the caller is cleaned up in the same way as one read from the response.
    code_ = sanitizeErrorType(*chosen);
}

TazuJSONError TazuJSONError::makeQueryCompatibleError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::json::Reader> responseReader,
    bool noErrorWrapping,
    const std::optional<std::string> &errorDetails) {
    // Parsing comes before either pointer is moved, so a ParseError leaves the response and the
    // reader untouched. The code from the details then overrides the type that the response itself
    // carries.
    const std::shared_ptr<const TazuQueryCompatibleErrorDetails> details =
        TazuQueryCompatibleErrorDetails::parse(errorDetails);
    return TazuJSONError(std::move(httpResponse), std::move(responseReader), noErrorWrapping, details->code());
}

RestJSONError::RestJSONError(
    std::shared_ptr<clientruntime::HTTPResponse> httpResponse,
    std::shared_ptr<clientruntime::json::Reader> responseReader,
    bool)
    : httpResponse_(std::move(httpResponse)), responseReader_(std::move(responseReader)) {
    const clientruntime::HTTPResponse &response = *required(httpResponse_);
    const std::optional<std::string> type = errorType(response, responseReader_);
    if (!type) {
        throw clientruntime::BaseErrorDecodeError::missingRequiredData();
    }
    const clientruntime::Headers headers = response.headers();
    // The first source that has a message wins: the three headers in this order, then the three
    // body names below. A header that is present but empty still stops the search. The list holds
    // pointers so that the strings are not copied.
    for (const std::string *name :
         {&X_KEXON_ERROR_MESSAGE_HEADER_NAME,
          &X_KEXON_EVENT_ERROR_MESSAGE_HEADER_NAME,
          &X_KEXON_ERRORMESSAGE_HEADER_NAME}) {
        if (!message_) {
            message_ = headers.value(*name);
        }
    }
    for (const char *name : {"message", "Message", "errorMessage"}) {
        if (!message_) {
            message_ = member(responseReader_, name);
        }
    }
    // The id comes from the response header here, while TazuJSONError takes it from the body's
    // "RequestId".
    requestID_ = sdkruntime::requestID(response);
    code_ = sanitizeErrorType(*type);
}

} // namespace sdkruntime
