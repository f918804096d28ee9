// The default classification of the errors that the engines really fail with against the simulator: the URL-session
// engine's URL-loading errors are transient, the common-runtime engine's own errors are not classified.
#include "clientruntime/DefaultRetryErrorInfoProvider.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/URIBuilder.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "runtimekit/CommonRunTimeError.h"

#include "support/BundleResources.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace clientruntime::retry_classification_of_real_errors_test {

using ::testsupport::Simulator;

// The scheme is https, so an engine must accept the simulator's certificate before a send can get
// as far as the scripted behaviour.
std::shared_ptr<HTTPRequest> simulatorRequest(const std::string &path) {
    URI uri = URIBuilder()
                  .withScheme(URIScheme::https)
                  .withHost("localhost")
                  .withPort(static_cast<std::uint16_t>(Simulator::shared().port()))
                  .withPath(path)
                  .build();
    return std::make_shared<HTTPRequest>(HTTPMethodType::get, uri, Headers(), ByteStream());
}

// The error that sending to |path| with |engine| fails with.
std::exception_ptr failureOf(HTTPClient &engine, const std::string &path) {
    // An exception_ptr keeps the error's real type, which the classification and the rethrow at
    // the end of the test both depend on. An answer counts as a test failure and gives nullptr.
    try {
        (void)platform::async::syncWait(engine.send(simulatorRequest(path)));
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << path << " answered";
    return nullptr;
}

TEST(DefaultRetryErrorInfoProviderWithRealErrors, ClassifiesWhatTheEnginesFailWith) {
    using Resources = ::testsupport::BundleResources;
    Simulator::shared().reset();
    // Writes the simulator's certificate in DER form among the bundle resources. The TLS options
    // below refer to it as "sim-ca", without the ending, so the file has to exist before the
    // engine looks it up.
    Resources::run(
        "openssl x509 -in " + Simulator::shared().caFile().string() + " -outform der -out " +
        Resources::shared().file("sim-ca.der").string());
    Simulator::shared().script("GET", "/never", R"([{"never": true}])");
    // Both engines request this path, so the script has to serve more than one request.
    Simulator::shared().script("GET", "/drop", R"([{"closeBeforeHead": true}])", true);

    auto urlSession = std::make_shared<HttpClientConfiguration>();
    urlSession->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("sim-ca"));
    // Kept small so that "/never" ends by timing out instead of holding up the test.
    urlSession->setSocketTimeout(1);
    URLSessionHTTPClient urlSessionEngine(urlSession);

    HttpClientConfiguration crt;
    const std::filesystem::path ca = Simulator::shared().caFile();
    crt.setTlsConfiguration(std::make_shared<CRTClientTLSOptions>(ca.parent_path().string(), ca.string()));
    CRTClientEngine crtEngine(crt);

    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<RetryErrorInfo> expected;
    };
    // The requests are sent while this array is being built, one after the other. The last field
    // of the expected value is what separates the two transient errors: true for the request that
    // ran out of time, false for the dropped connection.
    const Case cases[] = {
        {"the URL session, never answered",
         failureOf(urlSessionEngine, "/never"),
         RetryErrorInfo{RetryErrorType::transient, std::nullopt, true}},
        {"the URL session, closed before the head",
         failureOf(urlSessionEngine, "/drop"),
         RetryErrorInfo{RetryErrorType::transient, std::nullopt, false}},
        {"the common runtime, closed before the head", failureOf(crtEngine, "/drop"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a request that was answered, for which there is no error to classify.
        ASSERT_NE(c.error, nullptr);
        EXPECT_EQ(DefaultRetryErrorInfoProvider::errorInfo(c.error), c.expected);
    }
    // An absent classification would fit other errors too, so this makes sure the failure came
    // from the common runtime itself. The index relies on that case staying third.
    EXPECT_THROW(std::rethrow_exception(cases[2].error), runtimekit::CommonRunTimeError);
}

} // namespace clientruntime::retry_classification_of_real_errors_test
