// URL requests made from HTTPRequest, sent through UrlSession to the simulator, as its recorder saw them.
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include "platform/async/SyncWait.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

namespace {

using namespace clientruntime;
using platform::foundation::Value;

// Holds the shared simulator and a new session for each test. A test builds a request, passes it
// to send, and checks the record that comes back.
class MakeURLRequestOverSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator is shared between tests, so records left by an earlier one are cleared
        // before send counts them.
        simulator_.reset();
        platform::net::UrlSessionConfiguration configuration;
        // The session is given the simulator's own CA file, so that its certificate can be
        // verified.
        configuration.caFile = simulator_.caFile();
        configuration.timeoutInterval = std::chrono::seconds(10);
        session_ = platform::net::UrlSession::create(configuration);
    }

    // Sends the request's URL request and gives the record of what arrived.
    Value send(const std::shared_ptr<HTTPRequest> &request) {
        // Both steps are asynchronous, and syncWait blocks the test until each is done. The URL
        // request is then moved into the load, so anything to check on it has to be read before
        // that.
        platform::net::UrlRequest urlRequest = platform::async::syncWait(HTTPRequest::makeURLRequest(request));
        // The URL request carries 60 seconds of its own, apart from the 10 seconds set on the
        // session.
        EXPECT_EQ(urlRequest.timeoutInterval, std::chrono::seconds(60));
        const platform::net::UrlLoadResult result = platform::async::syncWait(session_->load(std::move(urlRequest)));
        EXPECT_FALSE(result.error.has_value()) << (result.error ? result.error->description() : "");
        const Value::Array requests = simulator_.requests();
        EXPECT_EQ(requests.size(), 1u);
        // Clearing after each send keeps the expected count at one when a test sends several
        // requests in a loop.
        simulator_.reset();
        // The size check above does not stop the function, and front() on an empty array would be
        // undefined, so an empty record is returned instead.
        return requests.empty() ? Value() : requests.front();
    }

    testsupport::Simulator &simulator_ = testsupport::Simulator::shared();
    std::shared_ptr<platform::net::UrlSession> session_;
};

// Every value of a repeated header, in order, joined into one field as the URL request adds them.
std::vector<std::string> headerValues(const Value &record, std::string_view name) {
    std::vector<std::string> values;
    // Headers are recorded as an array of name and value pairs, which keeps their order and lets a
    // name occur more than once.
    for (const Value &pair : *record.find("headers")->ifArray()) {
        const Value::Array &items = *pair.ifArray();
        // HTTP header names ignore case, so "X-Repeat" also finds "x-repeat".
        if (strcasecmp(items[0].ifString()->c_str(), std::string(name).c_str()) == 0) {
            values.push_back(*items[1].ifString());
        }
    }
    return values;
}

TEST_F(MakeURLRequestOverSimulator, MethodTargetHeadersAndBodyArriveAsBuilt) {
    // The body has escaped quotes and a non-ASCII character, so a change of encoding on the way
    // would show in the comparison.
    const std::string body = "{\"AuthFlow\":\"REFRESH_TOKEN_AUTH\",\"n\":\"\u00e9\"}";
    HTTPRequestBuilder builder;
    builder.withMethod(HTTPMethodType::post)
        .withHost("localhost")
        .withPort(static_cast<std::uint16_t>(simulator_.port()))
        .withPath("/clientruntime/echo a;b")
        .withQueryItems({{"a", "1"}, {"b", "x&y"}, {"flag", std::nullopt}})
        .withHeader("X-Repeat", "one")
        .withHeader("x-repeat", "two")
        .withHeader("Content-Type", "application/x-kexo-json-1.1")
        .withBody(ByteStream::data(Data(body.begin(), body.end())));
    // A third spelling of the name, added through a whole Headers value, must join the two values
    // set on the builder.
    builder.headers().addAll(Headers(std::map<std::string, std::string>{{"X-REPEAT", "three"}}));

    const Value record = send(builder.build());
    EXPECT_EQ(*record.find("method")->ifString(), "POST");
    // In the path the space becomes %20 and the semicolon %3B. In the query the ampersand inside a
    // value becomes %26, so it is not read as a separator, and an item without a value is written
    // as its bare name.
    EXPECT_EQ(*record.find("target")->ifString(), "/clientruntime/echo%20a%3Bb?a=1&b=x%26y&flag");
    // One element, not three: the values arrive joined by commas in the order they were added.
    EXPECT_EQ(headerValues(record, "X-Repeat"), std::vector<std::string>{"one, two, three"});
    EXPECT_EQ(testsupport::Simulator::header(record, "Content-Type"), "application/x-kexo-json-1.1");
    EXPECT_EQ(*record.find("body")->ifString(), body);
}

TEST_F(MakeURLRequestOverSimulator, EveryMethodTheSimulatorRecords) {
    // POST is left to the test above, which sends it with a body.
    for (HTTPMethodType method : {HTTPMethodType::get, HTTPMethodType::put, HTTPMethodType::delete_}) {
        SCOPED_TRACE(rawValue(method));
        HTTPRequestBuilder builder;
        builder.withMethod(method)
            .withHost("localhost")
            .withPort(static_cast<std::uint16_t>(simulator_.port()))
            .withPath("/clientruntime/%7Eitem")
            .withHeader("X-Method", std::string(rawValue(method)));
        const Value record = send(builder.build());
        EXPECT_EQ(*record.find("method")->ifString(), rawValue(method));
        // The path was already escaped when it was given. It must arrive unchanged, neither
        // decoded to "~" nor escaped again to "%257E".
        EXPECT_EQ(*record.find("target")->ifString(), "/clientruntime/%7Eitem");
        EXPECT_EQ(testsupport::Simulator::header(record, "x-method"), rawValue(method));
        EXPECT_EQ(*record.find("body")->ifString(), "");
    }
}

} // namespace
