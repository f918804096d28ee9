// Service errors and the default classification of failed attempts, as a table of the errors an attempt ends with.
#include "clientruntime/DefaultRetryErrorInfoProvider.h"

#include "clientruntime/BaseError.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/FileHandleByteStream.h"
#include "clientruntime/FileStream.h"
#include "clientruntime/ModeledError.h"
#include "clientruntime/UnknownHTTPServiceError.h"
#include "clientruntime/UnknownServiceError.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/ResourceError.h"
#include "platform/net/UrlError.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace clientruntime::retry_classification_test {

using platform::net::UrlError;

std::shared_ptr<HTTPResponse> responseWith(int status) {
    return std::make_shared<HTTPResponse>(Headers(), receivedHTTPStatusCode(status), ByteStream::noStream());
}

// A modelled error as a generated client declares one: the type's properties, an instance's response.
class ModeledFixtureError final : public platform::core::Error,
                                  public ServiceError,
                                  public HTTPError,
                                  public ModeledError {
public:
    ModeledFixtureError(ModeledError::Properties properties, int status)
        : properties_(std::move(properties)), response_(responseWith(status)) {}

    const Properties &properties() const override { return properties_; }
    std::optional<std::string> typeName() const override { return properties_.typeName; }
    std::optional<std::string> message() const override { return "modelled"; }
    const std::shared_ptr<HTTPResponse> &httpResponse() const override { return response_; }
    std::string description() const override { return properties_.typeName; }

private:
    Properties properties_;
    std::shared_ptr<HTTPResponse> response_;
};

// A URL-loading code of another domain: the same number means nothing here.
class OtherDomainError final : public platform::core::Error {
public:
    int code() const { return -1001; }
    std::string description() const override { return "other domain -1001"; }
};

std::optional<RetryErrorInfo> info(RetryErrorType type, bool isTimeout = false) {
    return RetryErrorInfo{type, std::nullopt, isTimeout};
}

TEST(DefaultRetryErrorInfoProvider, ClassifiesByTheFirstRuleThatDecides) {
    using T = RetryErrorType;
    const auto modeled = [](bool retryable, bool throttling, ErrorFault fault, int status = 400) {
        return std::make_exception_ptr(ModeledFixtureError({"Fixture", fault, retryable, throttling}, status));
    };
    const auto unknownHttp = [](int status) {
        return std::make_exception_ptr(UnknownHTTPServiceError(responseWith(status), "m", "Code"));
    };
    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<RetryErrorInfo> expected;
    };
    const Case cases[] = {
        {"modelled, not retryable", modeled(false, true, ErrorFault::server), std::nullopt},
        {"modelled, not retryable, status 503", modeled(false, false, ErrorFault::server, 503), std::nullopt},
        {"modelled, throttling", modeled(true, true, ErrorFault::client), info(T::throttling)},
        {"modelled, server fault", modeled(true, false, ErrorFault::server), info(T::serverError)},
        {"modelled, client fault, status 503", modeled(true, false, ErrorFault::client, 503), info(T::clientError)},
        {"HTTP 500", unknownHttp(500), info(T::serverError)},
        {"HTTP 502", unknownHttp(502), info(T::serverError)},
        {"HTTP 503", unknownHttp(503), info(T::serverError)},
        {"HTTP 504", unknownHttp(504), info(T::serverError)},
        {"HTTP 501", unknownHttp(501), std::nullopt},
        {"HTTP 429", unknownHttp(429), std::nullopt},
        {"connection lost",
         std::make_exception_ptr(UrlError(UrlError::Code::networkConnectionLost)),
         info(T::transient)},
        {"timed out", std::make_exception_ptr(UrlError(UrlError::Code::timedOut)), info(T::transient, true)},
        {"connection refused",
         std::make_exception_ptr(UrlError(UrlError::Code::cannotConnectToHost)),
         info(T::transient)},
        {"another URL error", std::make_exception_ptr(UrlError(UrlError::Code::badServerResponse)), std::nullopt},
        {"another domain's -1001", std::make_exception_ptr(OtherDomainError()), std::nullopt},
        {"a service error without a response", std::make_exception_ptr(UnknownServiceError("Code")), std::nullopt},
        {"a client error", std::make_exception_ptr(ClientError::unknownError("x")), std::nullopt},
        {"not an error type", std::make_exception_ptr(42), std::nullopt},
        {"no error", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultRetryErrorInfoProvider::errorInfo(c.error), c.expected);
    }
}

class FixtureBaseError final : public BaseError {
public:
    explicit FixtureBaseError(std::shared_ptr<HTTPResponse> response) : response_(std::move(response)) {}
    const std::shared_ptr<HTTPResponse> &httpResponse() const override { return response_; }
    const std::string &code() const override { return code_; }
    std::optional<std::string> message() const override { return std::nullopt; }
    std::optional<std::string> requestID() const override { return "req-1"; }

private:
    std::shared_ptr<HTTPResponse> response_;
    std::string code_ = "ThrottledSomething";
};

TEST(ServiceErrors, UnknownErrorsCarryWhatTheServiceSaid) {
    auto response = responseWith(418);
    FixtureBaseError base(response);
    EXPECT_EQ(base.customError(), nullptr);
    UnknownHTTPServiceError error = UnknownHTTPServiceError::makeError(base);
    EXPECT_EQ(error.typeName(), "ThrottledSomething");
    EXPECT_EQ(error.message(), std::nullopt);
    EXPECT_EQ(error.httpResponse(), response);
    EXPECT_EQ(error.description(), "ThrottledSomething");
    EXPECT_EQ(UnknownHTTPServiceError(response, "went wrong", "Code").description(), "Code: went wrong");
    EXPECT_EQ(UnknownServiceError().description(), "Unknown service error");

    ModeledFixtureError modeled({"InternalError", ErrorFault::server, true, false}, 500);
    EXPECT_EQ(modeled.typeName(), modeled.properties().typeName);
}

TEST(ServiceErrors, AFileHandleBodyIsAFileStream) {
    testsupport::TempFolder folder;
    const auto path = folder.path() / "body";
    std::ofstream(path) << "file body";
    auto body = byteStreamFrom(
        std::make_shared<platform::foundation::FileHandle>(platform::foundation::FileHandle::forReadingAtPath(path)));
    ASSERT_EQ(body.kind(), ByteStream::Case::stream);
    EXPECT_NE(std::dynamic_pointer_cast<FileStream>(body.stream()), nullptr);
    EXPECT_EQ(body.stream()->readToEnd(), (Data{'f', 'i', 'l', 'e', ' ', 'b', 'o', 'd', 'y'}));
}

} // namespace clientruntime::retry_classification_test
