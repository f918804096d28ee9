// HTTP request messages and their headers, over the C message alone; the value types of the connection options and
// their C forms. What a peer makes of requests is in the connection tests.
#include "runtimekit/HTTPRequest.h"
#include "runtimekit/ByteBuffer.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/HTTP2Error.h"
#include "runtimekit/HTTP2Request.h"
#include "runtimekit/HTTP2Settings.h"
#include "runtimekit/HTTP2StreamManagerOptions.h"
#include "runtimekit/HTTPClientConnectionOptions.h"
#include "runtimekit/HTTPProxyOptions.h"
#include "runtimekit/HTTPVersion.h"
#include "runtimekit/HostAddress.h"
#include "runtimekit/SocketOptions.h"
#include "runtimekit/TLSContextOptions.h"

#include <tazu/http/request_response.h>

#include <gtest/gtest.h>

namespace runtimekit {
namespace {

using Headers = std::vector<HTTPHeader>;

// The facade values with a C counterpart build it for one call; the two managers' options take the shutdown
// function as well.
static_assert(CStruct<HostAddress> && CStruct<SocketOptions> && CStruct<TLSConnectionOptions> && CStruct<HTTPHeader>);
static_assert(CStruct<HTTPProxyOptions> && CStruct<HTTPMonitoringOptions> && CStruct<HTTPProxyEnvSettings>);
static_assert(CStruct<HTTP2Settings> && CStruct<TLSContextOptions>);
static_assert(CStructWithShutdownOptions<HTTPClientConnectionOptions, tazu_shutdown_callback_options>);
static_assert(CStructWithShutdownOptions<HTTP2StreamManagerOptions, tazu_shutdown_callback_options>);

TEST(HTTPRequest, HeaderLookupsIgnoreCaseAndFindTheFirst) {
    // The constructor keeps both spellings of the repeated name as two entries; a lookup compares
    // names without case and stops at the first match.
    HTTPRequest request("GET", "/", {{"X-Twice", "first"}, {"x-twice", "second"}, {"Accept", "*/*"}});
    EXPECT_EQ(request.getHeaderValue("X-TWICE"), "first");
    EXPECT_EQ(request.getHeaderValue("accept"), "*/*");
    EXPECT_EQ(request.getHeaderValue("missing"), std::nullopt);

    // Setting replaces every entry of that name, whatever its case, and puts the new one at the
    // end. Accept was third and is now first, and the name is kept in the spelling of this call.
    request.setHeader("X-TWICE", "only");
    EXPECT_EQ(request.getHeaders(), (Headers{{"Accept", "*/*"}, {"X-TWICE", "only"}}));

    request.removeHeader("ACCEPT");
    // Removing a name that is not there changes nothing and does not throw, so only the Accept
    // removal counts: two headers become one.
    request.removeHeader("never-there");
    EXPECT_EQ(request.headerCount(), 1u);
    request.clearHeaders();
    EXPECT_EQ(request.headerCount(), 0u);
}

TEST(HTTPRequest, HeadersWithAnEmptyNameAreSkippedAndTheOthersKeepTheirOrder) {
    HTTPRequest request("PUT", "/a?b=c", {{"One", "1"}, {"", "dropped"}, {"Two", "2"}});
    // The constructor, addHeader and setHeader all take an empty name without an error and store
    // nothing, so a caller cannot tell from the call that the header was dropped.
    request.addHeader("", "also dropped");
    request.setHeader("", "ignored");
    request.addHeader(HTTPHeader{"Three", "3"});
    EXPECT_EQ(request.getHeaders(), (Headers{{"One", "1"}, {"Two", "2"}, {"Three", "3"}}));
    EXPECT_EQ(request.method(), "PUT");
    EXPECT_EQ(request.path(), "/a?b=c");
}

TEST(HTTPRequest, AMethodOrPathNeverSetIsEmpty) {
    // Empty texts read back as empty strings instead of failing, and both can still be set
    // afterwards.
    HTTPRequest request("", "");
    EXPECT_EQ(request.method(), "");
    EXPECT_EQ(request.path(), "");
    request.setMethod("DELETE");
    request.setPath("/x");
    EXPECT_EQ(request.method(), "DELETE");
    EXPECT_EQ(request.path(), "/x");
}

TEST(HTTPRequest, TextsFromTheMessageReplaceInvalidUtf8) {
    // The byte E9 opens a three-byte sequence in UTF-8, but a space follows it. Only that byte is
    // replaced, by U+FFFD (EF BF BD), and the text after it stays.
    HTTPRequest request("GET", "/", {{"X-Bytes", "caf\xE9 ok"}});
    EXPECT_EQ(request.getHeaders()[0].value, "caf\xEF\xBF\xBD ok");
}

TEST(HTTPRequest, TheBodySetLastIsTheOneTheMessageSends) {
    auto body = std::make_shared<ByteBuffer>(std::vector<std::uint8_t>{1, 2, 3});
    HTTPRequest request("POST", "/", {}, body);
    EXPECT_EQ(request.body(), body);
    // The body has to reach the C message too, since the getter above could be answered by the C++
    // object alone.
    ASSERT_NE(tazu_http_message_get_body_stream(request.rawValue()), nullptr);
    // The weak pointer watches the buffer without owning it. The local pointer must be reset
    // before setBody, or it would keep the buffer alive and the last check would fail however well
    // the request lets go.
    std::weak_ptr<ByteBuffer> weakBody = body;
    body.reset();
    request.setBody(nullptr);
    EXPECT_EQ(tazu_http_message_get_body_stream(request.rawValue()), nullptr);
    EXPECT_TRUE(weakBody.expired()) << "the message still holds the stream it no longer sends";
}

TEST(HTTP2Request, PseudoHeadersGoFirst) {
    HTTP2Request request({{"accept", "*/*"}, {":method", "GET"}, {":path", "/"}});
    Headers headers = request.getHeaders();
    ASSERT_EQ(headers.size(), 3u);
    // Only the leading colon is checked for the first two, so this test leaves their order among
    // themselves open. HTTP/2 requires all pseudo-headers to come before the regular fields.
    EXPECT_EQ(headers[0].name[0], ':');
    EXPECT_EQ(headers[1].name[0], ':');
    EXPECT_EQ(headers[2], (HTTPHeader{"accept", "*/*"}));
}

// The form a stream would have made on the connection's thread: made ahead, it must be the same message.
TEST(HTTP2Request, ConvertedFromHttp11IsTheFormTheStreamWouldMake) {
    // Conversion moves Host, port included, into :authority and drops Connection, which HTTP/2
    // does not allow. It lowers the case of names but not of values: X-Mixed-Case becomes
    // x-mixed-case and "Value" stays. The scheme is https though the request names none.
    auto body = std::make_shared<ByteBuffer>(std::vector<std::uint8_t>{1, 2, 3});
    HTTPRequest request(
        "PUT",
        "/a?b=c",
        {{"Host", "example.com:8443"}, {"Connection", "keep-alive"}, {"X-Mixed-Case", "Value"}, {"accept", "*/*"}},
        body);
    std::unique_ptr<HTTP2Request> converted = HTTP2Request::convertedFrom(request);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(
        converted->getHeaders(),
        (Headers{
            {":method", "PUT"},
            {":scheme", "https"},
            {":authority", "example.com:8443"},
            {":path", "/a?b=c"},
            {"x-mixed-case", "Value"},
            {"accept", "*/*"}}));
    // The converted request has the very same body object, not an equal one, so both requests
    // refer to one buffer.
    EXPECT_EQ(converted->body(), body);
    EXPECT_NE(tazu_http_message_get_body_stream(converted->rawValue()), nullptr);
    EXPECT_EQ(tazu_http_message_get_protocol_version(converted->rawValue()), TAZU_HTTP_VERSION_2);
}

TEST(HTTPVersion, IsKnownForHttp11AndHttp2Only) {
    // The C values 0 and 1 both end up as unknown, so the C number cannot be recovered from the
    // facade value.
    EXPECT_EQ(httpVersionFromC(0), HTTPVersion::unknown);
    EXPECT_EQ(httpVersionFromC(1), HTTPVersion::unknown);
    EXPECT_EQ(httpVersionFromC(2), HTTPVersion::version_1_1);
    EXPECT_EQ(httpVersionFromC(3), HTTPVersion::version_2);
}

TEST(HTTP2Error, IsMadeFromOneToThirteen) {
    // Both sides of each bound are tried: 0 and 14 lie just outside and give no value, 1 and 13
    // are the first and last that do. In HTTP/2 the code 0 means no error.
    EXPECT_EQ(http2ErrorFromRawValue(0), std::nullopt);
    EXPECT_EQ(http2ErrorFromRawValue(14), std::nullopt);
    EXPECT_EQ(http2ErrorFromRawValue(13), HTTP2Error::HTTP_1_1_Required);
    EXPECT_EQ(http2ErrorFromRawValue(1), HTTP2Error::protocolError);
    EXPECT_EQ(rawValue(HTTP2Error::cancel), 8u);
}

TEST(HTTP2Settings, OnlyThePresentOnesAreSentInFieldOrder) {
    HTTP2Settings settings;
    // The fields are assigned in the opposite order to the one expected below, so the result shows
    // that the order comes from the fields and not from the assignments.
    settings.maxFrameSize = 16384;
    // A setting put to false is still present and is sent as 0; only one left unset is omitted.
    settings.enablePush = false;
    std::vector<tazu_http2_setting> c = settings.cSettings();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].id, TAZU_HTTP2_SETTINGS_ENABLE_PUSH);
    EXPECT_EQ(c[0].value, 0u);
    EXPECT_EQ(c[1].id, TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE);
    EXPECT_EQ(c[1].value, 16384u);
    EXPECT_TRUE(HTTP2Settings{}.cSettings().empty());

    // With all six present, the ids run from 1 to 6 without a gap, so the entry at index i must
    // carry id i + 1.
    HTTP2Settings all{1, true, 3, 4, 16385, 6};
    std::vector<tazu_http2_setting> every = all.cSettings();
    ASSERT_EQ(every.size(), 6u);
    for (std::size_t i = 0; i < every.size(); ++i) {
        EXPECT_EQ(every[i].id, static_cast<tazu_http2_settings_id>(i + 1));
    }
    EXPECT_EQ(every[1].value, 1u);
}

TEST(SocketOptions, MatchTheKeepAliveFieldsByMeaning) {
    // The three keep-alive numbers differ, so a swap in the conversion would show: 10 is the
    // interval, 3 the number of failed probes and 20 the timeout.
    SocketOptions options{SocketType::stream, SocketDomain::ipv6, 1500, 10, 3, 20, true};
    tazu_socket_options c = options.cValue();
    EXPECT_EQ(c.type, TAZU_SOCKET_STREAM);
    EXPECT_EQ(c.domain, TAZU_SOCKET_IPV6);
    // None of the seven values above selects this one; the conversion fills it in.
    EXPECT_EQ(c.impl_type, TAZU_SOCKET_IMPL_PLATFORM_DEFAULT);
    EXPECT_EQ(c.connect_timeout_ms, 1500u);
    EXPECT_EQ(c.keep_alive_interval_sec, 10);
    EXPECT_EQ(c.keep_alive_max_failed_probes, 3);
    EXPECT_EQ(c.keep_alive_timeout_sec, 20);
    EXPECT_TRUE(c.keepalive);
    EXPECT_EQ(c.network_interface_name[0], '\0');
}

TEST(HTTPProxyOptions, AnAbsentUserNameOrPasswordIsEmpty) {
    HTTPProxyOptions options;
    options.hostName = "proxy.localhost";
    options.port = 3128;
    options.authType = HTTPProxyAuthenticationType::basic;
    options.basicAuthUsername = "alice";
    options.connectionType = HTTPProxyConnectionType::tunnel;
    options.withCStruct([](const tazu_http_proxy_options &c) {
        EXPECT_EQ(c.connection_type, TAZU_HPCT_HTTP_TUNNEL);
        // The C text is a pointer with a length and need not end in a zero byte, so the string is
        // built from both.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.host.ptr), c.host.len), "proxy.localhost");
        EXPECT_EQ(c.port, 3128u);
        EXPECT_EQ(c.tls_options, nullptr);
        EXPECT_EQ(c.auth_type, TAZU_HPAT_BASIC);
        EXPECT_EQ(c.auth_username.len, 5u);
        // The password was never set. It arrives with length 0, while the name beside it has the
        // five bytes of "alice".
        EXPECT_EQ(c.auth_password.len, 0u);
        return 0;
    });
}

TEST(HostAddress, GoesToCAndBackUnchanged) {
    // The four numbers all differ, so two fields exchanged on either way would make the comparison
    // fail. The absent optional has to come back absent.
    HostAddress address{HostAddressType::AAAA, "::1", "localhost", std::nullopt, 99, 2, 1, 7};
    // The way back runs inside the callback, while the C struct exists. Its result is compared
    // only after the call, so it must not depend on that struct.
    HostAddress back = address.withCStruct([](const tazu_host_address &c) { return HostAddress::fromC(c); });
    EXPECT_EQ(back, address);
}

} // namespace
} // namespace runtimekit
