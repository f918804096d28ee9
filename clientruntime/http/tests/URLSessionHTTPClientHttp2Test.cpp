// The URL-session engine over HTTP/2: many requests at once on one engine against nghttpd, which speaks nothing
// but "h2" over TLS and logs the protocol each connection negotiated.
#include "clientruntime/URLSessionHTTPClient.h"

#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/URIBuilder.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "support/BundleResources.h"
#include "support/EngineTestSupport.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Nghttpd.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>

namespace {

using namespace clientruntime;

// The bytes of file or upload |index|: each differs from every other in its first byte already.
Data bytesOf(std::size_t index, std::size_t size) {
    Data bytes = ::testsupport::pattern(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ (index * 37 + 1));
    }
    return bytes;
}

constexpr std::size_t kRequests = 32;

// Request |i|'s body size: across several DATA frames and flow-control windows, one of 1 MiB.
std::size_t sizeOf(std::size_t i) {
    return i == 7 ? std::size_t{1} << 20 : 1 + i * 4099;
}

// One verbose nghttpd for the executable, under the private CA's localhost certificate, serving file-<i> for the
// even requests and echoing the odd ones' uploads.
class Server {
public:
    static Server &shared() {
        static Server server;
        return server;
    }
    [[nodiscard]] const ::testsupport::Nghttpd &nghttpd() const { return nghttpd_; }

private:
    Server() : nghttpd_(options()) {}
    ::testsupport::Nghttpd::Options options() {
        for (std::size_t i = 0; i < kRequests; i += 2) {
            const Data bytes = bytesOf(i, sizeOf(i));
            std::ofstream(documents_.path() / ("file-" + std::to_string(i)), std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        auto &resources = ::testsupport::BundleResources::shared();
        return {documents_.path(), resources.file("server.pem"), resources.file("server.key"), true, true};
    }

    ::testsupport::TempFolder documents_;
    ::testsupport::Nghttpd nghttpd_;
};

TEST(URLSessionHTTPClientOverHttp2, CarriesManyRequestsAtOnceOnOneH2Connection) {
    const auto &server = Server::shared().nghttpd();
    ASSERT_NE(server.port(), 0) << server.log();
    auto configuration = std::make_shared<HttpClientConfiguration>();
    configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("ca"));
    configuration->setSocketTimeout(20);
    URLSessionHTTPClient engine(configuration);

    std::vector<Data> received(kRequests);
    std::vector<int> statuses(kRequests);
    std::vector<std::string> failures(kRequests);
    std::latch ready(kRequests);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < kRequests; ++i) {
        callers.emplace_back([&, i] {
            const bool upload = i % 2 == 1;
            URIBuilder uri;
            uri.withScheme(URIScheme::https)
                .withHost("localhost")
                .withPort(server.port())
                .withPath((upload ? "/echo-" : "/file-") + std::to_string(i));
            // A stream body, its length known for every other upload.
            ByteStream body = upload ? ByteStream::stream(std::make_shared<::testsupport::MemoryStream>(
                                           bytesOf(i, sizeOf(i)), true, i % 4 == 1))
                                     : ByteStream();
            auto request = std::make_shared<HTTPRequest>(
                upload ? HTTPMethodType::put : HTTPMethodType::get, uri.build(), Headers(), std::move(body));
            ready.arrive_and_wait();
            try {
                auto response = platform::async::syncWait(engine.send(request));
                statuses[i] = rawValue(response->statusCode());
                received[i] = platform::async::syncWait(response->data());
            } catch (const std::exception &error) {
                failures[i] = error.what();
            }
        });
    }
    for (auto &caller : callers) {
        caller.join();
    }
    for (std::size_t i = 0; i < kRequests; ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        EXPECT_EQ(failures[i], "");
        EXPECT_EQ(statuses[i], 200);
        EXPECT_TRUE(received[i] == bytesOf(i, sizeOf(i))) << received[i].size() << " bytes";
    }
    // All of them multiplexed on the one connection, which chose h2 in its handshake.
    EXPECT_EQ(server.negotiatedProtocols(), (std::vector<std::string>{"h2"}));
}

} // namespace
