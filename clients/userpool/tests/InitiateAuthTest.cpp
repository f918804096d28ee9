/*
 * Checks InitiateAuth without a network: how its input is written as JSON, and how a response
 * becomes an output or an error. Apart from the last test, the response cases go through run,
 * which hands a made-up response to the output reader or the error dispatcher according to its
 * status and records what was produced, returned or thrown. Small helpers then read that record:
 * one for the authentication result, one for bodies the reader refuses and one for the type of a
 * dispatched error. The cases sit in tables or lists, and a trace names the failing one.
 */
#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/ModeledError.h"
#include "clientruntime/ReaderError.h"
#include "sdkruntime/InvalidAccessKeyId.h"
#include "sdkruntime/TazuServiceError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using testing::response;
using testing::sameJSON;
using testing::written;
using types::AuthFlowType;
using types::ChallengeNameType;

// The operation has two spellings, name with a capital and methodName without, and the service's
// list of operations without auth is searched for the methodName one.
TEST(InitiateAuthTraits, TargetAuthAndNames) {
    EXPECT_EQ(InitiateAuthOperation::target, "TazuOstrelIdentityProviderService.InitiateAuth");
    EXPECT_EQ(InitiateAuthOperation::auth, runners::OperationAuth::none);
    EXPECT_EQ(InitiateAuthOperation::name, "InitiateAuth");
    EXPECT_EQ(InitiateAuthOperation::methodName, "initiateAuth");
    EXPECT_EQ(OstrelIdentityProviderService::contentType, "application/x-kexo-json-1.1");
    EXPECT_EQ(OstrelIdentityProviderService::signingName, "ostrel-idp");
    const auto &noAuth = OstrelIdentityProviderService::noAuthOperations;
    // The operation's own auth trait and this list both say that it goes without auth, so a change
    // to one needs the same change to the other.
    EXPECT_NE(std::find(noAuth.begin(), noAuth.end(), "initiateAuth"), noAuth.end());
}

// A member that is not set is left out of the body rather than written as null, so an input with
// nothing set gives {}. A nested structure or map that is set but empty is still written, as {}.
TEST(InitiateAuthInput, WrittenBodies) {
    struct Case {
        const char *name;
        InitiateAuthInput input;
        // Compared as JSON and not as text: the literals hold line breaks and indentation, and one
        // puts USERNAME before PASSWORD although a std::map iterates PASSWORD first.
        std::string_view want;
    };
    // The designated initialisers must follow the declaration order of the members. In the triple
    // braces around a map entry the outer pair makes the optional, the next the map and the inner
    // the key with its value. An unknown enum value such as NEW_FLOW is written with its raw text.
    const Case cases[] = {
        {"nothing set", {}, "{}"},
        {"the token renewal",
         {.authFlow = AuthFlowType::refreshTokenAuth,
          .authParameters = {{{"REFRESH_TOKEN", "eyJ.refresh/token"}}},
          .clientId = "4l9client1d"},
         R"({"AuthFlow": "REFRESH_TOKEN_AUTH", "AuthParameters": {"REFRESH_TOKEN": "eyJ.refresh/token"},
             "ClientId": "4l9client1d"})"},
        {"empty nested structures and map",
         {.analyticsMetadata = types::AnalyticsMetadataType{},
          .authParameters = std::map<std::string, std::string>{},
          .userContextData = types::UserContextDataType{}},
         R"({"AnalyticsMetadata": {}, "AuthParameters": {}, "UserContextData": {}})"},
        {"every member",
         {.analyticsMetadata = types::AnalyticsMetadataType{.analyticsEndpointId = "ep"},
          .authFlow = AuthFlowType::sdkUnknown("NEW_FLOW"),
          .authParameters = {{{"USERNAME", "jo"}, {"PASSWORD", "pw"}}},
          .clientId = "c",
          .clientMetadata = {{{"k", "v"}}},
          .session = "s",
          .userContextData = types::UserContextDataType{.encodedData = "e", .ipAddress = "192.0.2.1"}},
         R"({"AnalyticsMetadata": {"AnalyticsEndpointId": "ep"}, "AuthFlow": "NEW_FLOW",
             "AuthParameters": {"USERNAME": "jo", "PASSWORD": "pw"}, "ClientId": "c", "ClientMetadata": {"k": "v"},
             "Session": "s", "UserContextData": {"EncodedData": "e", "IpAddress": "192.0.2.1"}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameJSON(written(c.input), c.want));
        // Writes the same input again through the operation's own write, so that this entry and
        // the helper above are held to the same body.
        const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
        InitiateAuthOperation::write(c.input, *root);
        EXPECT_TRUE(sameJSON(root->data(), c.want));
    }
}

// What the operation gives for one response: the output of httpOutput, or the error that httpError returns, or
// what either throws.
struct Outcome {
    // At most one of the three fields is set after a run.
    std::optional<InitiateAuthOutput> output;
    // Stays null unless httpError finished normally. A dispatched error arrives as a value, which
    // is how it differs from a failure while decoding.
    std::exception_ptr returned;
    // When this is set the other two are not, because the exception leaves before either
    // assignment takes place.
    std::exception_ptr thrown;
};

// Blocks until the operation's asynchronous work is done, so the outcome is complete when it
// returns.
Outcome run(int status, std::string_view body, const std::map<std::string, std::string> &headers = {}) {
    Outcome outcome;
    try {
        // Integer division sorts by the hundreds: 200 and 204 give 2 and are read as outputs,
        // while 400 gives 4 and 500 gives 5, and both go to the error dispatcher.
        if (status / 100 == 2) {
            outcome.output =
                platform::async::syncWait(InitiateAuthOperation::httpOutput(response(status, body, headers)));
        } else {
            outcome.returned =
                platform::async::syncWait(InitiateAuthOperation::httpError(response(status, body, headers)));
        }
    } catch (...) {
        // Catches everything, so a throw becomes something a case can check instead of ending the
        // test.
        outcome.thrown = std::current_exception();
    }
    return outcome;
}

// Gives false when nothing was thrown or the ReaderError is of another case. An exception that is
// not a ReaderError is not caught here; it leaves the function and gtest reports it as a failure.
bool throwsRequiredValueNotPresent(const Outcome &o) {
    try {
        // std::rethrow_exception must not be given a null pointer, hence the check.
        if (o.thrown) {
            std::rethrow_exception(o.thrown);
        }
    } catch (const clientruntime::ReaderError &error) {
        return error.errorCase() == clientruntime::ReaderError::Case::requiredValueNotPresent;
    }
    return false;
}

const types::AuthenticationResultType &resultOf(const Outcome &o) {
    // Static because a reference to it is returned. Both arms of the conditional are const objects
    // of one type, so no copy is made, and the other arm points into the outcome, which must
    // outlive the reference.
    static const types::AuthenticationResultType none;
    return o.output && o.output->authenticationResult ? *o.output->authenticationResult : none;
}

// The reader forgives the wrong shape: an empty body, text that is not JSON and an array all read
// as an output with nothing set. It refuses a number as a map value and a null inside a list, both
// with requiredValueNotPresent.
TEST(InitiateAuthOutput, SuccessResponses) {
    struct Case {
        const char *name;
        std::string_view body;
        std::function<void(const Outcome &)> check;
    };
    // Shared by the bodies that carry nothing. The output itself must exist; only its members are
    // unset.
    auto noResult = [](const Outcome &o) {
        ASSERT_TRUE(o.output);
        EXPECT_FALSE(
            o.output->authenticationResult || o.output->availableChallenges || o.output->challengeName ||
            o.output->challengeParameters || o.output->session);
    };
    const Case cases[] = {
        {"empty body", "", noResult},
        {"not JSON", "<html>gateway</html>", noResult},
        {"a JSON array", "[1, 2]", noResult},
        {"null result", R"({"AuthenticationResult": null})", noResult},
        {"no result", R"({"Session": null})", noResult},
        {"empty result",
         R"({"AuthenticationResult": {}})",
         [](const Outcome &o) {
             // A failed ASSERT returns from the lambda only, which protects the dereference below
             // and lets the loop go on to the next case.
             ASSERT_TRUE(o.output && o.output->authenticationResult);
             const auto &r = *o.output->authenticationResult;
             // A missing number reads as 0, whereas the missing strings and the missing structure
             // stay unset.
             EXPECT_EQ(r.expiresIn, 0);
             EXPECT_FALSE(r.accessToken || r.idToken || r.refreshToken || r.tokenType || r.newDeviceMetadata);
         }},
        {"the renewal's answer",
         R"({"AuthenticationResult": {"AccessToken": "at", "ExpiresIn": 3600, "IdToken": "it", "TokenType": "Bearer",
             "NewDeviceMetadata": {"DeviceKey": "dk", "DeviceGroupKey": "dg"}}, "ChallengeParameters": {}})",
         [](const Outcome &o) {
             const auto &r = resultOf(o);
             EXPECT_EQ(r.accessToken, "at");
             EXPECT_EQ(r.idToken, "it");
             EXPECT_EQ(r.expiresIn, 3600);
             EXPECT_EQ(r.tokenType, "Bearer");
             EXPECT_FALSE(r.refreshToken);
             ASSERT_TRUE(r.newDeviceMetadata);
             EXPECT_EQ(r.newDeviceMetadata->deviceKey, "dk");
             EXPECT_EQ(r.newDeviceMetadata->deviceGroupKey, "dg");
             // The empty object in the body gives a map that is set and empty, which this
             // comparison tells apart from a missing one. Without an output the ASSERT above would
             // already have left the lambda, so the dereference holds.
             EXPECT_EQ(o.output->challengeParameters, (std::map<std::string, std::string>{}));
         }},
        {"ExpiresIn as text",
         R"({"AuthenticationResult": {"ExpiresIn": "3600", "IdToken": "it"}})",
         [](const Outcome &o) {
             // Text is not converted to a number: "3600" gives 0, as a missing member does, and
             // the rest of the result is still read.
             EXPECT_EQ(resultOf(o).expiresIn, 0);
             EXPECT_EQ(resultOf(o).idToken, "it");
         }},
        {"ExpiresIn with a fraction",
         R"({"AuthenticationResult": {"ExpiresIn": 3600.9}})",
         [](const Outcome &o) { EXPECT_EQ(resultOf(o).expiresIn, 3600); }},
        {"ExpiresIn past the 64-bit range",
         R"({"AuthenticationResult": {"ExpiresIn": 1e300, "IdToken": "it"}})",
         [](const Outcome &o) {
             // A value too large for a 64-bit integer gives 0 and is not clamped to the largest
             // one. The next case sets the edge with 9223372036854775808, which is 2 to the power
             // 63 and one above the signed maximum.
             EXPECT_EQ(resultOf(o).expiresIn, 0);
             EXPECT_EQ(resultOf(o).idToken, "it");
         }},
        {"ExpiresIn just past the 64-bit range",
         R"({"AuthenticationResult": {"ExpiresIn": 9223372036854775808}})",
         [](const Outcome &o) { EXPECT_EQ(resultOf(o).expiresIn, 0); }},
        {"NewDeviceMetadata null",
         R"({"AuthenticationResult": {"NewDeviceMetadata": null}})",
         [](const Outcome &o) { EXPECT_FALSE(resultOf(o).newDeviceMetadata); }},
        {"a result that is not an object",
         R"({"AuthenticationResult": 5})",
         [](const Outcome &o) {
             // A 5 in place of the object still gives a result, with nothing in it, unlike null,
             // which gives no result at all.
             ASSERT_TRUE(o.output && o.output->authenticationResult);
             EXPECT_FALSE(o.output->authenticationResult->idToken);
         }},
        {"tokens of another kind",
         R"({"AuthenticationResult": {"IdToken": 1, "AccessToken": null}})",
         [](const Outcome &o) { EXPECT_FALSE(resultOf(o).idToken || resultOf(o).accessToken); }},
        {"a null challenge parameter",
         R"({"ChallengeParameters": {"USER_ID_FOR_SRP": null}})",
         [](const Outcome &o) {
             // A null value drops its key but keeps the map, so the map is set and empty. A number
             // under the same key is refused, as the next case shows.
             ASSERT_TRUE(o.output && o.output->challengeParameters);
             EXPECT_TRUE(o.output->challengeParameters->empty());
         }},
        {"a number as a challenge parameter",
         R"({"ChallengeParameters": {"USER_ID_FOR_SRP": 1}})",
         [](const Outcome &o) { EXPECT_TRUE(throwsRequiredValueNotPresent(o)); }},
        {"challenges",
         R"({"AvailableChallenges": ["NEW_PASSWORD_REQUIRED", "FACE_SCAN"], "ChallengeName": "SMS_MFA",
                           "Session": "sess"})",
         [](const Outcome &o) {
             ASSERT_TRUE(o.output && o.output->availableChallenges);
             // A name without an enumerator is neither dropped nor refused: FACE_SCAN keeps its
             // place in the list and its raw text, so values a service adds later can still be
             // read.
             EXPECT_EQ(
                 *o.output->availableChallenges,
                 (std::vector<ChallengeNameType>{
                     ChallengeNameType::newPasswordRequired, ChallengeNameType::sdkUnknown("FACE_SCAN")}));
             EXPECT_EQ((*o.output->availableChallenges)[1].rawValue(), "FACE_SCAN");
             EXPECT_EQ(o.output->challengeName, ChallengeNameType::smsMfa);
             EXPECT_EQ(o.output->session, "sess");
         }},
        {"a null challenge",
         R"({"AvailableChallenges": ["PASSWORD", null]})",
         [](const Outcome &o) { EXPECT_TRUE(throwsRequiredValueNotPresent(o)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome is a temporary that lives until check returns, so the references the lambdas
        // take into it stay valid.
        c.check(run(200, c.body));
    }
}

// The error a response gave as the dispatcher's result, rethrown as E; fails the test for anything else.
template <typename E> void withError(const Outcome &o, const std::function<void(const E &)> &check) {
    // An error that was thrown fails the helper even if it has the expected type, since the
    // dispatcher has to return it. The ASSERT leaves only this helper, and the calling test
    // carries on.
    ASSERT_FALSE(o.thrown) << "the dispatcher threw";
    ASSERT_TRUE(o.returned);
    try {
        std::rethrow_exception(o.returned);
    } catch (const E &error) {
        // E may be a base class, because a catch by reference also takes derived errors. That is
        // how one call with ModeledError serves all the listed codes. An exception from check
        // itself leaves the helper, as the handler below does not cover this one.
        check(error);
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another error: " << other.what();
    }
}

TEST(InitiateAuthOutput, EachOfTheSeventeenCodesGivesItsError) {
    const char *codes[] = {
        "ForbiddenException",
        "InternalErrorException",
        "InvalidEmailRoleAccessPolicyException",
        "InvalidFunqoResponseException",
        "InvalidParameterException",
        "InvalidSmsRoleAccessPolicyException",
        "InvalidSmsRoleTrustRelationshipException",
        "InvalidUserPoolConfigurationException",
        "NotAuthorizedException",
        "PasswordResetRequiredException",
        "ResourceNotFoundException",
        "TooManyRequestsException",
        "UnexpectedFunqoException",
        "UnsupportedOperationException",
        "UserFunqoValidationException",
        "UserNotConfirmedException",
        "UserNotFoundException",
    };
    for (const char *code : codes) {
        SCOPED_TRACE(code);
        // The first raw literal ends just after an opening quote and the second begins with the
        // closing one, so the code lands between them as the value of "__type".
        const std::string body =
            std::string(R"({"__type": ")") + code + R"(", "message": "lower", "Message": "Upper", "RequestId": "r-1"})";
        withError<clientruntime::ModeledError>(run(400, body), [&](const clientruntime::ModeledError &modeled) {
            EXPECT_EQ(modeled.properties().typeName, code);
            // The reference form of dynamic_cast throws std::bad_cast if the error is not also a
            // TazuServiceError, and that fails the test.
            const auto &service = dynamic_cast<const sdkruntime::TazuServiceError &>(modeled);
            EXPECT_EQ(service.errorCode(), code);
            // With both spellings in the body message() takes the one under "Message". The
            // lower-case one is used when it stands alone, as a case of the next test shows.
            EXPECT_EQ(service.message(), "Upper");
            EXPECT_EQ(service.requestID(), "r-1");
        });
    }
    // A modeled error of the client that InitiateAuth does not list is an unknown one here.
    withError<sdkruntime::UnknownTazuHTTPServiceError>(
        run(400, R"({"__type": "UsernameExistsException"})"),
        [](const sdkruntime::UnknownTazuHTTPServiceError &e) { EXPECT_EQ(e.typeName(), "UsernameExistsException"); });
}

// Together the cases fix how the code is found: the header wins over "__type", and so does "code".
// A namespace before # and a suffix after a colon are dropped and surrounding blanks trimmed, but
// the letter case must match.
TEST(InitiateAuthOutput, ErrorResponses) {
    struct Case {
        const char *name;
        std::string_view body;
        std::map<std::string, std::string> headers;
        std::function<void(const Outcome &)> check;
    };
    const Case cases[] = {
        {"header with a colon suffix over the body",
         R"({"__type": "UserNotFoundException"})",
         {{"X-Kexon-Errortype", "NotAuthorizedException:http://internal.example/"}},
         [](const Outcome &o) {
             // The header value is cut at its first colon. A cut at the last one would leave part
             // of the URL behind the name and match no code.
             withError<NotAuthorizedException>(o, [](const NotAuthorizedException &e) {
                 EXPECT_EQ(e.httpResponse()->statusCode(), clientruntime::HTTPStatusCode::badRequest);
             });
         }},
        {"namespaced __type and the lower-case message the services write",
         R"({"__type": "tazu.ostrel#UserNotFoundException", "message": "no such user"})",
         {},
         [](const Outcome &o) {
             withError<UserNotFoundException>(o, [](const UserNotFoundException &e) {
                 // The lower-case member fills both the modeled property and the general
                 // message(), and description() joins the type name and that message.
                 EXPECT_EQ(e.properties.message, "no such user");
                 EXPECT_EQ(e.message(), "no such user");
                 EXPECT_EQ(e.description(), "UserNotFoundException: no such user");
                 // Neither the headers nor the body carry a request id, so there is none.
                 EXPECT_FALSE(e.requestID());
             });
         }},
        {"Message fills the message",
         R"({"__type": "NotAuthorizedException", "Message": "Refresh Token has expired"})",
         {},
         [](const Outcome &o) {
             withError<NotAuthorizedException>(o, [](const NotAuthorizedException &e) {
                 EXPECT_EQ(e.message(), "Refresh Token has expired");
                 // The modeled property is read from "message" only, so "Message" reaches
                 // message() and leaves the property unset.
                 EXPECT_FALSE(e.properties.message);
             });
         }},
        {"code over __type",
         R"({"code": "ForbiddenException", "__type": "UserNotFoundException"})",
         {},
         [](const Outcome &o) { withError<ForbiddenException>(o, [](const ForbiddenException &) {}); }},
        {"InvalidParameterException with its reason",
         R"({"__type": "InvalidParameterException", "message": "bad flow", "reasonCode": "INVALID_FLOW"})",
         {},
         [](const Outcome &o) {
             withError<InvalidParameterException>(o, [](const InvalidParameterException &e) {
                 EXPECT_EQ(e.properties.message, "bad flow");
                 EXPECT_EQ(e.properties.reasonCode, "INVALID_FLOW");
             });
         }},
        {"a code with blanks",
         R"({"__type": "  TooManyRequestsException\n"})",
         {},
         [](const Outcome &o) { withError<TooManyRequestsException>(o, [](const TooManyRequestsException &) {}); }},
        {"codes compare with case",
         R"({"__type": "notauthorizedexception"})",
         {},
         [](const Outcome &o) {
             withError<sdkruntime::UnknownTazuHTTPServiceError>(
                 o, [](const sdkruntime::UnknownTazuHTTPServiceError &e) {
                     // The unknown error keeps the code as it was sent, which lets a caller still
                     // see what the service said.
                     EXPECT_EQ(e.typeName(), "notauthorizedexception");
                 });
         }},
        {"an unlisted code takes the request id of the header",
         R"({"__type": "SomethingNewException", "Message": "new"})",
         {{"x-kexo-request-id", "req-77"}},
         [](const Outcome &o) {
             withError<sdkruntime::UnknownTazuHTTPServiceError>(
                 o, [](const sdkruntime::UnknownTazuHTTPServiceError &e) {
                     EXPECT_EQ(e.typeName(), "SomethingNewException");
                     EXPECT_EQ(e.message(), "new");
                     // The body has no RequestId, so the id comes from the response header.
                     EXPECT_EQ(e.requestID(), "req-77");
                 });
         }},
        {"the one unmodeled code with a type of its own",
         R"({"__type": "InvalidAccessKeyId", "RequestId": "r-9"})",
         {},
         [](const Outcome &o) {
             // This code is not among the seventeen of the operation, yet it comes back as its own
             // type rather than as the unknown error.
             withError<sdkruntime::InvalidAccessKeyId>(o, [](const sdkruntime::InvalidAccessKeyId &e) {
                 EXPECT_EQ(e.typeName(), "InvalidAccessKeyId");
                 EXPECT_EQ(e.requestID(), "r-9");
             });
         }},
        {"an empty body with the header",
         "",
         {{"X-Kexon-Errortype", "InternalErrorException"}},
         [](const Outcome &o) {
             withError<InternalErrorException>(o, [](const InternalErrorException &e) {
                 // The header alone is enough to choose the type; with an empty body there is just
                 // no message.
                 EXPECT_FALSE(e.properties.message);
                 // The response had status 400, so the fault belongs to the error type and is not
                 // worked out from the status.
                 EXPECT_EQ(e.fault, clientruntime::ErrorFault::server);
             });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(run(400, c.body, c.headers));
    }
}

// Without a code in the header or the body there is no error to choose, so the dispatcher throws
// instead of returning one. A body that has messages but no code ends the same way as an empty
// one.
TEST(InitiateAuthOutput, AnErrorWithoutCodeThrowsMissingRequiredData) {
    for (std::string_view body : {"", "{}", "not json", R"({"message": "m", "Message": "M"})", "null"}) {
        SCOPED_TRACE(body);
        const Outcome o = run(500, body);
        EXPECT_FALSE(o.returned);
        ASSERT_TRUE(o.thrown);
        try {
            std::rethrow_exception(o.thrown);
        } catch (const clientruntime::BaseErrorDecodeError &error) {
            // Compares the value as well as the type, so another BaseErrorDecodeError would not
            // pass.
            EXPECT_EQ(error, clientruntime::BaseErrorDecodeError::missingRequiredData());
        } catch (const std::exception &other) {
            ADD_FAILURE() << other.what();
        }
    }
}

// Calls httpError on the output type directly instead of going through run, because the test needs
// to hold on to the response it passes in.
TEST(InitiateAuthOutput, TheErrorKeepsTheResponseItCameFrom) {
    const auto failed = response(400, R"({"__type": "NotAuthorizedException"})");
    const std::exception_ptr returned = platform::async::syncWait(InitiateAuthOutput::httpError(failed));
    try {
        std::rethrow_exception(returned);
    } catch (const NotAuthorizedException &error) {
        // Code that catches the error can thus get back to the status and headers of the failed
        // call. An error of another type is not caught here and fails the test by leaving it.
        EXPECT_EQ(error.httpResponse(), failed);
    }
}

} // namespace
} // namespace clients::userpool
