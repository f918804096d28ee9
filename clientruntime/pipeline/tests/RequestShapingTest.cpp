/*
 * Checks the middlewares that shape a request before it goes out: host and path recorded in the
 * context, and the type, framing and other headers set on the request. A test adds its middlewares
 * to a builder taken from an Operation and runs it with sendThrough, whose optional callback puts
 * on the body and headers that the middleware is to find. The Sent result holds either the request
 * that went out or an error text with a null request. Header entries are compared in list order,
 * so duplicates and replacements both show.
 */
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ContentLengthMiddleware.h"
#include "clientruntime/ContentTypeMiddleware.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/MutateHeadersMiddleware.h"
#include "clientruntime/StreamError.h"
#include "clientruntime/URLHostMiddleware.h"
#include "clientruntime/URLPathMiddleware.h"

#include "support/StepsFixture.h"

#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using Strings = std::vector<std::string>;

// A stream that says it has |length| bytes (none: unknown) and never gives any.
class SizedStream final : public Stream {
public:
    explicit SizedStream(std::optional<std::int64_t> length) : length_(length) {}
    [[nodiscard]] std::int64_t position() const override { return 0; }
    // The answer the framing cases turn on: a number can become a Content-Length, while an absent
    // length leads to chunked framing or an error.
    [[nodiscard]] std::optional<std::int64_t> length() const override { return length_; }
    [[nodiscard]] bool isEmpty() const override { return true; }
    [[nodiscard]] bool isSeekable() const override { return false; }
    std::optional<Data> read(std::size_t) override { return std::nullopt; }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t) override { co_return std::nullopt; }
    std::optional<Data> readToEnd() override { return std::nullopt; }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return std::nullopt; }
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

private:
    std::optional<std::int64_t> length_;
};

// Each entry of |name| as "Name: v1,v2", in list order.
Strings entries(const Headers &headers, const std::string &name) {
    // The lookup ignores letter case, but each entry is written with the name the header really
    // has. Asking for "Content-Type" can therefore give "content-type: text/plain", which shows
    // whether an entry was kept or rewritten.
    Strings out;
    for (const Header &header : headers.headers()) {
        if (platform::foundation::equalIgnoringCase(header.name, name)) {
            std::string joined;
            for (const std::string &value : header.value) {
                joined += (joined.empty() ? "" : ",") + value;
            }
            out.push_back(header.name + ": " + joined);
        }
    }
    return out;
}

// Prefix and path are joined as plain text, so "/v1/" and "/items" keep both slashes. An empty
// path is a valid value and gives the prefix alone, whereas an absent path stops the operation
// before there is a request.
TEST(URLHostAndPathMiddleware, RecordHostPrefixAndPathBeforeSerialization) {
    struct Case {
        const char *name;
        std::optional<std::string> prefix;
        std::optional<std::string> provided;
        // Absent for the case that must fail; the loop then expects a null request instead of a
        // path.
        std::optional<std::string> wantPath;
        std::string wantError;
    };
    const Case kCases[] = {
        {"prefix joined as it stands", "/v1", "/items", "/v1/items", ""},
        {"two slashes in a row", "/v1/", "/items", "/v1//items", ""},
        {"empty path gives the prefix", "/v1", "", "/v1", ""},
        {"empty prefix ignored", "", "/items", "/items", ""},
        {"no prefix", std::nullopt, "/items", "/items", ""},
        {"no path",
         "/v1",
         std::nullopt,
         std::nullopt,
         "Creating the url path failed, a required property in the path was nil"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Operation op;
        auto context = ContextBuilder().build();
        // Set beforehand to show that URLHostMiddleware, built with std::nullopt as its second
        // argument, leaves an existing host prefix alone.
        setHostPrefix(*context, "kept.");
        Builder builder = op.builder();
        builder.attributes(context);
        // The path closure holds c by reference, which works because the send is over before the
        // loop moves on.
        builder.interceptors()
            .add(URLHostMiddleware<Input, Output>("records.example.com", std::nullopt))
            .add(URLPathMiddleware<Input, Output>(c.prefix, [&c](const Input &) { return c.provided; }));
        const Sent sent = sendThrough(builder);
        EXPECT_EQ(sent.error, c.wantError);
        // Expected in the failing case too: the host has been recorded by the time the missing
        // path raises its error.
        EXPECT_EQ(host(*context), "records.example.com");
        EXPECT_EQ(hostPrefix(*context), "kept.");
        if (c.wantPath) {
            EXPECT_EQ(path(*context), *c.wantPath);
        } else {
            EXPECT_EQ(sent.request, nullptr);
        }
    }
    EXPECT_EQ((URLHostMiddleware<Input, Output>(std::nullopt, std::nullopt).id), "InputURLHostMiddleware");
    EXPECT_EQ((URLPathMiddleware<Input, Output>(std::nullopt, {}).id), "InputURLPathMiddleware");
}

TEST(ContentTypeMiddleware, SetsTheTypeUnlessTheRequestHasOne) {
    // The empty string stands for a request without a type. The other pass uses a lower-case name,
    // so the middleware has to find the header whatever its letter case and must not add a second
    // entry beside it.
    for (const char *existing : {"", "content-type"}) {
        SCOPED_TRACE(existing);
        Operation op;
        Builder builder = op.builder();
        builder.interceptors().add(ContentTypeMiddleware<Input, Output>("application/x-amz-json-1.1"));
        const Sent sent = sendThrough(builder, [&](HTTPRequestBuilder &request) {
            if (*existing != '\0') {
                request.withHeader(existing, "text/plain");
            }
        });
        ASSERT_NE(sent.request, nullptr) << sent.error;
        EXPECT_EQ(
            entries(sent.request->headers(), "Content-Type"),
            Strings{*existing ? "content-type: text/plain" : "Content-Type: application/x-amz-json-1.1"});
    }
}

// A known length gives a Content-Length, unless the request already carries the exact value
// "chunked". An unknown length is framed as chunked in two cases: when both flags are absent, or
// when the length is not required and the payload is unsigned. Other combinations of flags fail,
// with the plain text if unsignedPayload is true and the SigV4 text if it is false or absent.
TEST(ContentLengthMiddleware, FramesEveryKindOfBody) {
    using Flag = std::optional<bool>;
    struct Case {
        const char *name;
        ByteStream body;
        std::map<std::string, std::string> headers;
        // Absent is not the same as false: for an unknown length, no flags at all gives chunked
        // framing, while false here with unsignedPayload absent is an error.
        Flag requiresLength;
        Flag unsignedPayload;
        Strings wantLength;   // the "Content-Length" entries
        Strings wantEncoding; // the "Transfer-Encoding" entries
        std::string wantError;
    };
    // The stream reports a length without holding any bytes, so a case of 5,000,000 bytes needs no
    // such buffer.
    auto sized = [](std::optional<std::int64_t> length) {
        return ByteStream::stream(std::make_shared<SizedStream>(length));
    };
    const Strings none;
    const std::string sigv4 = "Missing content-length for SigV4 signing on operation: PutRecord";
    const std::string unsignedText = "Missing content-length for operation: PutRecord";
    // In "length replaced in place" both parts of the entry change: "content-length: 99" becomes
    // "Content-Length: 3". The threshold is 1,048,576 (1024 * 1024); without framing on the
    // request, a length just below it and one at it are treated alike. "Chunked" with a capital is
    // not taken for "chunked", so that case gets a Content-Length as well.
    const Case kCases[] = {
        {"three bytes", ByteStream::data(Data{1, 2, 3}), {}, {}, {}, {"Content-Length: 3"}, none, ""},
        {"empty data", ByteStream::data(Data{}), {}, {}, {}, {"Content-Length: 0"}, none, ""},
        {"data without bytes", ByteStream::empty(), {}, {}, {}, {"Content-Length: 0"}, none, ""},
        {"no stream", ByteStream::noStream(), {}, {}, {}, {"Content-Length: 0"}, none, ""},
        {"length replaced in place",
         ByteStream::data(Data{1, 2, 3}),
         {{"content-length", "99"}},
         {},
         {},
         {"Content-Length: 3"},
         none,
         ""},
        {"one byte below the threshold", sized(1'048'575), {}, {}, {}, {"Content-Length: 1048575"}, none, ""},
        {"at the threshold without framing", sized(1'048'576), {}, {}, {}, {"Content-Length: 1048576"}, none, ""},
        {"at the threshold, chunked",
         sized(1'048'576),
         {{"Transfer-Encoding", "chunked"}},
         {},
         {},
         none,
         {"Transfer-Encoding: chunked"},
         ""},
        {"at the threshold, length given",
         sized(5'000'000),
         {{"Content-Length", "5000000"}},
         {},
         {},
         {"Content-Length: 5000000"},
         none,
         ""},
        {"ten bytes, chunked",
         sized(10),
         {{"Transfer-Encoding", "chunked"}},
         {},
         {},
         none,
         {"Transfer-Encoding: chunked"},
         ""},
        {"ten bytes, Chunked",
         sized(10),
         {{"Transfer-Encoding", "Chunked"}},
         {},
         {},
         {"Content-Length: 10"},
         {"Transfer-Encoding: Chunked"},
         ""},
        {"unknown, no flags", sized(std::nullopt), {}, {}, {}, none, {"Transfer-Encoding: chunked"}, ""},
        {"unknown, unsigned and not required",
         sized(std::nullopt),
         {},
         false,
         true,
         none,
         {"Transfer-Encoding: chunked"},
         ""},
        {"unknown, unsigned", sized(std::nullopt), {}, {}, true, none, none, unsignedText},
        {"unknown, required and unsigned", sized(std::nullopt), {}, true, true, none, none, unsignedText},
        {"unknown, signed", sized(std::nullopt), {}, {}, false, none, none, sigv4},
        {"unknown, required and signed", sized(std::nullopt), {}, true, false, none, none, sigv4},
        {"unknown, not required, signed", sized(std::nullopt), {}, false, false, none, none, sigv4},
        {"unknown, required", sized(std::nullopt), {}, true, {}, none, none, sigv4},
        {"unknown, not required", sized(std::nullopt), {}, false, {}, none, none, sigv4},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Operation op;
        Builder builder = op.builder();
        ContextBuilder attributes;
        // This name ends up in the error texts, as in "operation: PutRecord".
        withOperation(attributes, "PutRecord");
        builder.attributes(attributes.build());
        builder.interceptors().add(ContentLengthMiddleware<Input, Output>(c.requiresLength, c.unsignedPayload));
        // Body and headers are in place before the middleware decides on the framing; a
        // Transfer-Encoding or Content-Length from the case is what it finds on the request.
        const Sent sent = sendThrough(builder, [&](HTTPRequestBuilder &request) {
            request.withBody(c.body);
            for (const auto &[name, value] : c.headers) {
                request.withHeader(name, value);
            }
        });
        EXPECT_EQ(sent.error, c.wantError);
        if (c.wantError.empty()) {
            ASSERT_NE(sent.request, nullptr);
            // Both headers are checked in each successful case, so an extra framing header fails
            // the test just as a missing one does.
            EXPECT_EQ(entries(sent.request->headers(), "Content-Length"), c.wantLength);
            EXPECT_EQ(entries(sent.request->headers(), "Transfer-Encoding"), c.wantEncoding);
        } else {
            EXPECT_EQ(sent.request, nullptr);
        }
    }

    // Without the operation's name.
    HTTPRequestBuilder request;
    // Calls the function directly with a bare Context, which has no operation name. The error then
    // carries a fixed text in the name's place instead of failing on the lookup.
    request.withBody(sized(std::nullopt));
    try {
        addContentLength(request, Context(), true, std::nullopt);
        ADD_FAILURE() << "framed";
    } catch (const StreamError &error) {
        EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
        EXPECT_EQ(
            error.message(), "Missing content-length for SigV4 signing on operation: Error getting operation name");
    }
}

// The order shows in the X entries. With "X: 0" present, adding gives 0 and 1, and the override
// then replaces the first entry only, leaving "X: 2" and "X: 1". Without it, the added 1 is the
// first entry and becomes 2. Y is set only if no header has that name in any letter case, so "y:
// old" stays.
TEST(MutateHeadersMiddleware, AddsOverridesAndSetsConditionallyInThatOrder) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> existing;
        Strings wantX;
        Strings wantY;
    };
    const Case kCases[] = {
        {"no X before", {}, {"X: 2"}, {"Y: new"}},
        {"X before", {{"X", "0"}}, {"X: 2", "X: 1"}, {"Y: new"}},
        {"y in other letter case", {{"y", "old"}}, {"X: 2"}, {"y: old"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Operation op;
        Builder builder = op.builder();
        // The arguments are the overrides, the additions and the conditional headers, which is not
        // the order in which they are applied.
        builder.interceptors().add(MutateHeadersMiddleware<Input, Output>(
            std::map<std::string, std::string>{{"X", "2"}},
            std::map<std::string, std::string>{{"X", "1"}},
            std::map<std::string, std::string>{{"Y", "new"}}));
        const Sent sent = sendThrough(builder, [&](HTTPRequestBuilder &request) {
            Headers headers;
            for (const auto &[name, value] : c.existing) {
                headers.add(name, value);
            }
            request.withHeaders(headers);
        });
        ASSERT_NE(sent.request, nullptr) << sent.error;
        EXPECT_EQ(entries(sent.request->headers(), "X"), c.wantX);
        EXPECT_EQ(entries(sent.request->headers(), "Y"), c.wantY);
    }
    // Absent maps are empty.
    Operation op;
    Builder builder = op.builder();
    builder.interceptors().add(MutateHeadersMiddleware<Input, Output>(std::nullopt, std::nullopt, std::nullopt));
    const Sent sent = sendThrough(builder);
    ASSERT_NE(sent.request, nullptr) << sent.error;
    // This header is put on by the fixture's pipeline, and a count of 1 shows that the middleware
    // added nothing of its own.
    EXPECT_EQ(entries(sent.request->headers(), "x-signed"), Strings{"x-signed: yes"});
    EXPECT_EQ(sent.request->headers().count(), 1u);
}

} // namespace
