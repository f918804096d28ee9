// The base errors of the five protocols over bodies that Python's json and xml.etree write, beside their headers;
// the query-compatible details; and the errors of unmodelled codes.
#include "sdkruntime/HostraQueryError.h"
#include "sdkruntime/InvalidAccessKeyId.h"
#include "sdkruntime/ParseError.h"
#include "sdkruntime/RestJSONError.h"
#include "sdkruntime/RestXMLError.h"
#include "sdkruntime/RpcV2CborError.h"
#include "sdkruntime/TazuJSONError.h"
#include "sdkruntime/TazuQueryCompatibleErrorDetails.h"
#include "sdkruntime/TazuQueryError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/BaseErrorDecodeError.h"

#include "platform/foundation/Base64.h"
#include "platform/testing/Python.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sdkruntime::serviceerrorstest {
namespace {

using clientruntime::BaseErrorDecodeError;
using clientruntime::ByteStream;
using clientruntime::Data;
using clientruntime::Headers;
using clientruntime::HTTPResponse;
using clientruntime::HTTPStatusCode;

// Every body of the tables, by name, as Python writes it.
constexpr const char *kBodiesScript = R"PY(
import json
import xml.etree.ElementTree as ET

def element(tag, children=(), text=None):
    node = ET.Element(tag)
    node.text = text
    for child in children:
        node.append(child)
    return node

def xml(node):
    return ET.tostring(node, encoding="unicode")

bodies = {
    "namespaced": json.dumps({"__type": "tazu.ostrel#NotAuthorizedException", "Message": "bad token"}),
    "withUrl": json.dumps({"__type": "InvalidParameter:http://internal.example/doc"}),
    "blanks": json.dumps({"code": " \n Trimmed\t\n"}),
    "codeAndType": json.dumps({"code": "FromCode", "__type": "FromType", "RequestId": "body-id"}),
    "lowerMessage": json.dumps({"__type": "Quiet", "message": "lower only"}),
    "noCode": json.dumps({"Message": "no code here", "message": "still none"}),
    "messages": json.dumps({"code": "Rest", "message": "lower", "Message": "upper", "errorMessage": "errorMessage"}),
    "upperAndError": json.dumps({"code": "Rest", "Message": "upper", "errorMessage": "errorMessage"}),
    "errorMessageOnly": json.dumps({"__type": "ns#Rest:extra", "errorMessage": "errorMessage"}),
    "queryWrapped": xml(element("ErrorResponse", [
        element("Error", [element("Type", text="Sender"), element("Code", text="InvalidAction"),
                          element("Message", text="no such action"), element("RequestId", text="inner-id")]),
        element("RequestId", text="outer-id")])),
    "queryBare": xml(element("Error", [element("Code", text="Bare #Code:x"), element("Message", text="bare")])),
    "hostra": xml(element("Response", [
        element("Errors", [element("Error", [element("Code", text="Hostra.Code"), element("Message", text="h")])]),
        element("RequestID", text="upper-id")])),
    "hostraBoth": xml(element("Response", [
        element("Errors", [element("Error", [element("Code", text="C")])]),
        element("RequestId", text="mixed-id"), element("RequestID", text="upper-id")])),
    "hostraNoCode": xml(element("Response", [element("Errors", [element("Error", [element("Message", text="m")])])])),
    "restXml": xml(element("Error", [element("Code", text="NoSuchKey"), element("Message", text="gone"),
                                     element("RequestId", text="error-body-id")])),
    "restXmlWrapped": xml(element("ErrorResponse", [
        element("Error", [element("Code", text="AccessDenied")]), element("RequestId", text="root-id")])),
    "empty": "",
}
import base64, cbor2
bodies["cbor"] = base64.b64encode(cbor2.dumps({"__type": "tazu.sync#ResourceNotFound", "message": "no record"})).decode()
bodies["cborUpper"] = base64.b64encode(cbor2.dumps({"Message": "upper only"})).decode()
print(json.dumps(bodies))
)PY";

const std::map<std::string, std::string> &bodies() {
    static const std::map<std::string, std::string> kBodies = [] {
        const ::testsupport::PythonResult result = ::testsupport::runPython(kBodiesScript);
        EXPECT_EQ(result.status, 0) << result.out;
        return nlohmann::json::parse(result.out).get<std::map<std::string, std::string>>();
    }();
    return kBodies;
}

Data bodyData(const std::string &name) {
    const std::string &text = bodies().at(name);
    return Data(text.begin(), text.end());
}

std::shared_ptr<HTTPResponse>
response(const std::string &body, std::map<std::string, std::string> headers = {}, int status = 400) {
    return std::make_shared<HTTPResponse>(
        Headers(headers), clientruntime::receivedHTTPStatusCode(status), ByteStream::data(bodyData(body)));
}

std::shared_ptr<clientruntime::json::Reader> jsonReader(const std::string &body) {
    return clientruntime::json::Reader::from(bodyData(body));
}

std::shared_ptr<clientruntime::xml::Reader> xmlReader(const std::string &body) {
    return clientruntime::xml::Reader::from(bodyData(body));
}

struct Expected {
    std::optional<std::string> code; // none: missingRequiredData
    std::optional<std::string> message = std::nullopt;
    std::optional<std::string> requestID = std::nullopt;
};

template <typename Error> void expectError(const Error &error, const Expected &want) {
    EXPECT_EQ(error.code(), want.code);
    EXPECT_EQ(error.message(), want.message);
    EXPECT_EQ(error.requestID(), want.requestID);
}

TEST(TazuJSONError, TakesTheCodeFromArgumentHeaderOrBodyCleanedUp) {
    struct Case {
        const char *name;
        std::string body;
        std::map<std::string, std::string> headers;
        std::optional<std::string> code;
        Expected want;
    };
    const std::vector<Case> cases = {
        {"a namespaced type keeps its name", "namespaced", {}, {}, {"NotAuthorizedException", "bad token"}},
        {"what follows a colon goes", "withUrl", {}, {}, {"InvalidParameter"}},
        {"blanks and line breaks are trimmed", "blanks", {}, {}, {"Trimmed"}},
        {"code before __type, the body's request id", "codeAndType", {}, {}, {"FromCode", {}, "body-id"}},
        {"the header wins over the body",
         "codeAndType",
         {{"x-kexon-errortype", "ns#FromHeader:tail"}},
         {},
         {"FromHeader", {}, "body-id"}},
        {"an explicit code wins over both",
         "codeAndType",
         {{"X-Kexon-Errortype", "FromHeader"}},
         "a#Explicit",
         {"Explicit", {}, "body-id"}},
        {"a lower-case message, as the services write it", "lowerMessage", {}, {}, {"Quiet", "lower only"}},
        {"Message before message", "noCode", {}, "Both", {"Both", "no code here"}},
        {"no code anywhere", "noCode", {}, {}, {std::nullopt}},
        {"no code in an empty body", "empty", {}, {}, {std::nullopt}},
        {"the request-id header is not the JSON error's",
         "namespaced",
         {{"x-kexo-request-id", "header-id"}},
         {},
         {"NotAuthorizedException", "bad token"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto make = [&] { return TazuJSONError(response(c.body, c.headers), jsonReader(c.body), false, c.code); };
        if (!c.want.code) {
            EXPECT_THROW((void)make(), BaseErrorDecodeError);
            continue;
        }
        expectError(make(), c.want);
    }
}

TEST(RestJSONError, TakesTheMessageFromHeadersBeforeTheBody) {
    struct Case {
        const char *name;
        std::string body;
        std::map<std::string, std::string> headers;
        Expected want;
    };
    const std::vector<Case> cases = {
        {"lower-case message first", "messages", {}, {"Rest", "lower"}},
        {"then Message", "upperAndError", {}, {"Rest", "upper"}},
        {"then errorMessage, the code cleaned up", "errorMessageOnly", {}, {"Rest", "errorMessage"}},
        {"the message header wins",
         "messages",
         {{"x-kexon-error-message", "h1"}, {":error-message", "h2"}, {"x-kexon-ErrorMessage", "h3"}},
         {"Rest", "h1"}},
        {"then the event header",
         "messages",
         {{":error-message", "h2"}, {"x-kexon-errormessage", "h3"}},
         {"Rest", "h2"}},
        {"then the other spelling", "messages", {{"X-Kexon-ErrorMessage", "h3"}}, {"Rest", "h3"}},
        {"code from the header, request id from its header",
         "noCode",
         {{"X-Kexon-Errortype", "  HeaderCode  "}, {"x-kexo-request-id", "rid"}},
         {"HeaderCode", "still none", "rid"}},
        {"no code", "noCode", {{"x-kexon-error-message", "h1"}}, {std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto make = [&] { return RestJSONError(response(c.body, c.headers), jsonReader(c.body), false); };
        if (!c.want.code) {
            EXPECT_THROW((void)make(), BaseErrorDecodeError);
            continue;
        }
        expectError(make(), c.want);
    }
}

TEST(TazuQueryCompatibleErrorDetails, SplitsOnceAndNamesEachFault) {
    struct Case {
        const char *name;
        std::optional<std::string> value;
        std::optional<ParseError::Case> fault;
        std::string code = {};
        std::string type = {};
    };
    const std::vector<Case> cases = {
        {"code and type",
         "Tazu.SyncService.NonExistentDataset;Sender",
         {},
         "Tazu.SyncService.NonExistentDataset",
         "Sender"},
        {"the type keeps a second ;", "Code;Sender;extra", {}, "Code", "Sender;extra"},
        {"no ;", "CodeOnly", ParseError::Case::malformedErrorString},
        {"empty code", ";Sender", ParseError::Case::emptyCode},
        {"empty type", "Code;", ParseError::Case::emptyType},
        {"nothing at all", ";", ParseError::Case::emptyCode},
        {"no header", std::nullopt, ParseError::Case::missingQueryErrorData},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            try {
                (void)TazuQueryCompatibleErrorDetails::parse(c.value);
                ADD_FAILURE() << "parsed";
            } catch (const ParseError &error) {
                EXPECT_EQ(error.errorCase(), *c.fault);
            }
            continue;
        }
        const auto details = TazuQueryCompatibleErrorDetails::parse(c.value);
        EXPECT_EQ(details->code(), c.code);
        EXPECT_EQ(details->type(), c.type);
    }
    EXPECT_EQ(ParseError(ParseError::Case::malformedErrorString).debugDescription(), "value is malformed");
    EXPECT_EQ(ParseError(ParseError::Case::emptyCode).debugDescription(), "code is empty");
    EXPECT_EQ(ParseError(ParseError::Case::emptyType).debugDescription(), "type is empty");
    EXPECT_EQ(
        ParseError(ParseError::Case::missingQueryErrorData).debugDescription(), "x-kexon-query-error header not found");
}

TEST(TazuQueryCompatibleErrorDetails, ItsCodeIsTheJSONErrorsExplicitCode) {
    const TazuJSONError error = TazuJSONError::makeQueryCompatibleError(
        response("namespaced", {{"X-Kexon-Errortype", "FromHeader"}}),
        jsonReader("namespaced"),
        false,
        "Queue.Missing;Sender");
    expectError(error, {"Queue.Missing", "bad token"});
    EXPECT_THROW(
        (void)TazuJSONError::makeQueryCompatibleError(
            response("namespaced"), jsonReader("namespaced"), false, std::nullopt),
        ParseError);
}

TEST(RpcV2CborError, TheQueryCompatibleFormTakesTheDetailsCode) {
    const auto cborReader = [](const std::string &name) {
        // The CBOR bodies travel as base64 in the table of texts.
        const std::string decoded = platform::foundation::base64Decoded(bodies().at(name)).value_or("");
        const Data bytes(decoded.begin(), decoded.end());
        return clientruntime::cbor::Reader::from(bytes);
    };
    const clientruntime::RpcV2CborError compatible = makeQueryCompatibleRpcV2CborError(
        response("empty"), cborReader("cborUpper"), false, "Tazu.SyncService.NonExistentDataset;Sender");
    EXPECT_EQ(compatible.code(), "Tazu.SyncService.NonExistentDataset");
    EXPECT_EQ(compatible.message(), "upper only");
    EXPECT_THROW(
        (void)makeQueryCompatibleRpcV2CborError(response("empty"), cborReader("cbor"), false, "no-separator"),
        ParseError);
    EXPECT_THROW(
        (void)makeQueryCompatibleRpcV2CborError(response("empty"), cborReader("cbor"), false, std::nullopt),
        ParseError);
}

TEST(XMLErrors, ReadTheirBodiesAsTheirProtocolsWrapThem) {
    struct Case {
        const char *name;
        std::function<Expected()> read;
        Expected want;
    };
    const auto query = [](std::string body, bool bare, std::map<std::string, std::string> headers = {}) {
        return [=] {
            TazuQueryError e(response(body, headers), xmlReader(body), bare);
            return Expected{e.code(), e.message(), e.requestID()};
        };
    };
    const auto hostra = [](std::string body) {
        return [=] {
            HostraQueryError e(response(body), xmlReader(body), true);
            return Expected{e.code(), e.message(), e.requestID()};
        };
    };
    const auto restXml = [](std::string body, bool bare, int status, std::map<std::string, std::string> headers = {}) {
        return [=] {
            RestXMLError e(response(body, headers, status), xmlReader(body), bare);
            return Expected{e.code(), e.message(), e.requestID()};
        };
    };
    const std::vector<Case> cases = {
        {"query: the root's request id, not the error's",
         query("queryWrapped", false),
         {"InvalidAction", "no such action", "outer-id"}},
        {"query without wrapping: the code kept as read", query("queryBare", true), {"Bare #Code:x", "bare"}},
        {"query: a bare body read as wrapped has no code", query("queryBare", false), {std::nullopt}},
        {"query: the header is no request id",
         query("queryBare", true, {{"x-kexo-request-id", "h"}}),
         {"Bare #Code:x", "bare"}},
        {"hostra: Errors/Error whatever the flag, RequestID", hostra("hostra"), {"Hostra.Code", "h", "upper-id"}},
        {"hostra: RequestId first", hostra("hostraBoth"), {"C", std::nullopt, "mixed-id"}},
        {"hostra: no code", hostra("hostraNoCode"), {std::nullopt}},
        {"rest-xml: a bare error body", restXml("restXml", true, 404), {"NoSuchKey", "gone", "error-body-id"}},
        {"rest-xml: the root's request id before the header",
         restXml("restXmlWrapped", false, 403, {{"x-kexo-request-id", "hdr"}}),
         {"AccessDenied", std::nullopt, "root-id"}},
        {"rest-xml: no body id, the header's",
         restXml("queryBare", false, 404, {{"x-kexo-request-id", "hdr"}}),
         {"NotFound", std::nullopt, "hdr"}},
        {"rest-xml: 404 with an empty body", restXml("empty", false, 404), {"NotFound"}},
        {"rest-xml: 500 with an empty body", restXml("empty", false, 500), {std::nullopt}},
        {"rest-xml: 200 without a code", restXml("queryWrapped", true, 200), {std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.want.code) {
            EXPECT_THROW((void)c.read(), BaseErrorDecodeError);
            continue;
        }
        const Expected got = c.read();
        EXPECT_EQ(got.code, c.want.code);
        EXPECT_EQ(got.message, c.want.message);
        EXPECT_EQ(got.requestID, c.want.requestID);
    }
    RestXMLError withId2(response("restXml", {{"x-kexo-id-2", "a"}}, 404), xmlReader("restXml"), true);
    EXPECT_EQ(withId2.requestID2(), "a");
    withId2.httpResponse()->setHeaders(Headers(std::map<std::string, std::string>{{"x-kexo-id-2", "b"}}));
    EXPECT_EQ(withId2.requestID2(), "b") << "read from the response each time";
}

TEST(UnknownTazuHTTPServiceError, MakeErrorChoosesTheCandidateByExactCode) {
    const auto made = [](const std::string &code, std::map<std::string, std::string> headers) {
        headers["X-Kexon-Errortype"] = code;
        return UnknownTazuHTTPServiceError::makeError(
            TazuJSONError(response("noCode", headers), jsonReader("noCode"), false));
    };
    try {
        std::rethrow_exception(made("InvalidAccessKeyId", {{"x-kexo-request-id", "rid"}, {"x-kexo-id-2", "id2"}}));
    } catch (const InvalidAccessKeyId &error) {
        EXPECT_EQ(error.typeName(), "InvalidAccessKeyId");
        EXPECT_EQ(error.errorCode(), "InvalidAccessKeyId");
        EXPECT_EQ(error.message(), "no code here");
        EXPECT_EQ(error.requestID(), std::nullopt) << "the base error's request id as it is";
        EXPECT_EQ(error.requestID2(), std::nullopt);
        EXPECT_EQ(error.httpResponse()->headers().value("x-kexo-id-2"), "id2");
    } catch (...) {
        ADD_FAILURE() << "not InvalidAccessKeyId";
    }
    for (const char *code : {"invalidaccesskeyid", "SomethingUnmodeled"}) {
        SCOPED_TRACE(code);
        try {
            std::rethrow_exception(made(code, {{"x-kexo-request-id", "from-header"}}));
        } catch (const UnknownTazuHTTPServiceError &error) {
            EXPECT_EQ(error.typeName(), code);
            EXPECT_EQ(error.errorCode(), code);
            EXPECT_EQ(error.message(), "no code here");
            EXPECT_EQ(error.requestID(), "from-header") << "an absent request id from the header";
            EXPECT_EQ(error.requestID2(), std::nullopt);
            EXPECT_EQ(error.description(), std::string(code) + ": no code here");
        } catch (...) {
            ADD_FAILURE() << "not UnknownTazuHTTPServiceError";
        }
    }
    const UnknownTazuHTTPServiceError kept(response("empty", {{"x-kexo-request-id", "h"}}), {}, "given", {}, {});
    EXPECT_EQ(kept.requestID(), "given");
    EXPECT_EQ(kept.description(), "Unknown service error");
}

} // namespace
} // namespace sdkruntime::serviceerrorstest
