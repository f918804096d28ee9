// The "tazu-chunked" body: framing byte for byte, unsigned and signed bodies with a CRC-32C trailer read back by
// python3-h11, every chunk and trailer signature against the C auth tests' Python signer, reads run in order, one
// chunk buffered at a time, trailers that could break the framing refused; the builder steps.
#include "clientruntime/ChunkedStream.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ChunkedRequestBuilder.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/StreamError.h"
#include "clientruntime/UnknownChecksumError.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/Checksums.h"
#include "runtimekit/Credentials.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"
#include "platform/testing/StartedAtOnce.h"
#include "support/PiecesStream.h"
#include "support/signing_oracle.h"

#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>
#include <tazu/common/string.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <random>

namespace clientruntime::chunkedtest {
namespace {

using platform::async::syncWait;

// oracleChain() repeats this instant as text and in milliseconds; if the three differ, so do the
// signatures.
constexpr double kDate = 1440938160.0; // 2015-08-30T12:36:00Z
// Serves as the previous signature of the first chunk, the start of every chain in these tests.
constexpr std::string_view kSeed = "4f232c4386841ef735655705268965c44a0e4690baa4adea153f7db9fa80a0a9";

Data bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string textOf(const Data &data) {
    return {data.begin(), data.end()};
}

Data pattern(std::size_t size) {
    Data bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 251 does not divide the chunk size of 65536, so chunks start at different values (byte 0
        // is 0, byte 65536 is 25) and swapped or repeated chunks show up.
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

using testing::PiecesStream;

// The region, service, credentials and date here must match the case fields in oracleChain(). The
// flag only changes signedBodyValue, which decides whether chunks and trailers carry signatures.
runtimekit::SigningConfig signingConfig(bool isSigned) {
    runtimekit::SigningConfig config;
    config.service = "svc";
    config.region = "us-east-1";
    config.date = runtimekit::instantAt(kDate);
    config.credentials =
        std::make_shared<runtimekit::Credentials>("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "");
    config.signedBodyValue = isSigned ? runtimekit::SignedBodyValue::streamingSha256PayloadTrailer()
                                      : runtimekit::SignedBodyValue::streamingUnSignedPayloadTrailer();
    return config;
}

std::shared_ptr<ChunkedStream> chunked(
    std::vector<Data> pieces,
    bool isSigned = false,
    Headers trailers = Headers(),
    std::optional<std::string> checksum = std::nullopt) {
    return std::make_shared<ChunkedStream>(
        std::make_shared<PiecesStream>(std::move(pieces)),
        signingConfig(isSigned),
        std::string(kSeed),
        std::move(trailers),
        std::move(checksum));
}

// The encoded body through readAsync() with |count| a read.
std::string readAll(ChunkedStream &stream, std::size_t count = 65'536) {
    std::string body;
    // Only nullopt ends the loop; an empty piece would be read past.
    while (std::optional<Data> piece = syncWait(stream.readAsync(count))) {
        EXPECT_LE(piece->size(), count);
        body += textOf(*piece);
    }
    return body;
}

TEST(ChunkedStream, FramesUnsignedBodies) {
    // The CRC-32 of no bytes is 0, so the trailer for an empty input can be written from a
    // constant.
    const std::string crc32Trailer = "x-kexo-checksum-crc32: " + toBase64EncodedString(std::uint32_t{0}) + "\r\n";
    Headers twoValues;
    twoValues.add("x-extra", std::vector<std::string>{"a", "b"});
    // A checksum trailer the caller already holds, with a value that must not reach the wire once
    // the stream computes its own.
    Headers stale;
    stale.add("x-kexo-checksum-crc32c", "stale");
    const Data full = pattern(65'537);
    struct Case {
        const char *name;
        std::vector<Data> pieces;
        Headers trailers;
        std::optional<std::string> checksum;
        std::string want;
    };
    // Each want is the exact encoded body: a hex size line, the data and a line end for each
    // chunk, then the 0 line, the trailers and an empty line. A short input read makes a short
    // chunk of its own instead of being gathered into a full one.
    const Case kCases[] = {
        {"empty input", {}, Headers(), std::nullopt, "0\r\n\r\n"},
        {"empty input with a CRC-32", {}, Headers(), "crc32", "0\r\n" + crc32Trailer + "\r\n"},
        {"4095 bytes",
         {Data(4095, 'a')},
         Headers(),
         std::nullopt,
         "fff\r\n" + std::string(4095, 'a') + "\r\n0\r\n\r\n"},
        {"65537 bytes",
         {full},
         Headers(),
         std::nullopt,
         "10000\r\n" + textOf(Data(full.begin(), full.end() - 1)) + "\r\n1\r\n" + std::string(1, char(full.back())) +
             "\r\n0\r\n\r\n"},
        {"short reads", {bytesOf("abc"), bytesOf("de")}, Headers(), std::nullopt, "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"},
        {"an empty read ends the body",
         {bytesOf("ab"), {}, bytesOf("never")},
         Headers(),
         std::nullopt,
         "2\r\nab\r\n0\r\n\r\n"},
        {"two values, two lines", {}, twoValues, std::nullopt, "0\r\nx-extra: a\r\nx-extra: b\r\n\r\n"},
        {"the checksum trailer replaced, named in lower case",
         {bytesOf("abc")},
         stale,
         "CRC32C",
         "3\r\nabc\r\n0\r\nx-kexo-checksum-crc32c: " +
             toBase64EncodedString(runtimekit::computeCRC32C(bytesOf("abc"))) + "\r\n\r\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ChunkedStream> stream = chunked(c.pieces, false, c.trailers, c.checksum);
        EXPECT_EQ(readAll(*stream), c.want);
        EXPECT_EQ(syncWait(stream->readAsync(10)), std::nullopt) << "drained";
        EXPECT_EQ(syncWait(stream->readAsync(10)), std::nullopt) << "still drained";
    }
}

TEST(ChunkedStream, RefusesUnknownChecksumsAndSeeks) {
    // The algorithm name is checked on construction, before any read.
    EXPECT_THROW(chunked({}, false, Headers(), "crc-32"), UnknownChecksumError);
    std::shared_ptr<ChunkedStream> stream = chunked({Data(10, 'a')});
    // The length is that of the input, not of the encoded body, which for these 10 bytes takes 20:
    // "a" and a line end, the data and its line end, then five bytes of final chunk.
    EXPECT_EQ(stream->length(), 10);
    EXPECT_FALSE(stream->isSeekable());
    EXPECT_THROW(stream->seek(0), StreamError);
}

// Every trailer line is a name that is a token, ": " and a field value: a CR or LF would write lines of its own.
TEST(ChunkedStream, RefusesTrailersThatBreakTheFraming) {
    // In turn: a line end in the value, a bare LF, a line end in the name, a space in the name, an
    // empty name, and a value with a leading space.
    const std::pair<std::string, std::string> kBad[] = {
        {"x-ok", "a\r\nx-injected: 1"},
        {"x-ok", "a\nb"},
        {"x-bad\r\nname", "v"},
        {"x bad", "v"},
        {"", "v"},
        {"x-ok", " padded"},
    };
    for (bool isSigned : {false, true}) {
        for (const auto &[name, value] : kBad) {
            SCOPED_TRACE(name + " / " + value + (isSigned ? " signed" : ""));
            Headers trailers;
            trailers.add(name, value);
            std::shared_ptr<ChunkedStream> stream = chunked({bytesOf("abc")}, isSigned, trailers);
            std::string body;
            try {
                // The chunk "abc" is framed and read first; the throw comes from the read that has
                // to write the final chunk with its trailers.
                body = readAll(*stream);
                FAIL() << "framed " << body;
            } catch (const ClientError &error) {
                EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
            }
            // read() gives only what is buffered, so half-written trailers left behind by the
            // throw would appear here.
            EXPECT_EQ(stream->read(1024), Data()) << "nothing of the final chunk written";
        }
    }
}

// Reads of whole and of partial counts, readToEnd() and readToEndAsync(): all give the same body.
TEST(ChunkedStream, EveryReadDrivesTheReader) {
    // Three full chunks and one of 3392 bytes, so each way of reading has to cross chunk
    // boundaries.
    const Data input = pattern(200'000);
    const std::string want = readAll(*chunked({input}, false, Headers(), "crc32"));
    // With 1000 bytes a read, size lines and line ends fall anywhere within a piece; the joined
    // body must not change.
    EXPECT_EQ(readAll(*chunked({input}, false, Headers(), "crc32"), 1000), want);
    EXPECT_EQ(textOf(*syncWait(chunked({input}, false, Headers(), "crc32")->readToEndAsync())), want);
    EXPECT_EQ(textOf(*chunked({input}, false, Headers(), "crc32")->readToEnd()), want);
    std::shared_ptr<ChunkedStream> stream = chunked({input});
    (void)readAll(*stream);
    // A drained stream answers nullopt here, not empty Data.
    EXPECT_EQ(stream->readToEnd(), std::nullopt);
}

TEST(ChunkedStream, BuffersOneChunkAtATime) {
    auto input = std::make_shared<PiecesStream>(std::vector<Data>{pattern(200'000)});
    auto stream = std::make_shared<ChunkedStream>(input, signingConfig(false), std::string(kSeed), Headers());
    // Ten bytes are the seven of "10000\r\n" and three of data, yet a whole chunk has to be pulled
    // from the input to write its size line.
    ASSERT_EQ(syncWait(stream->readAsync(10))->size(), 10u);
    EXPECT_EQ(input->position(), 65'536) << "one chunk read from the input";
    // Asking for the largest count shows that read() stops at what is buffered: 7 + 65536 + 2 - 10
    // = 65535 bytes.
    std::optional<Data> rest = stream->read(std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(rest->size(), std::string("10000\r\n").size() + 65'536 + 2 - 10) << "the rest of that chunk alone";
    // Empty Data means nothing is buffered now, while nullopt would mean the body has ended.
    EXPECT_EQ(stream->read(100), Data()) << "read() pulls nothing";
    EXPECT_EQ(input->position(), 65'536);
}

// Shared by all the reads of the test below. The mutex guards both fields, and pieces must have
// its full size before the first read starts, since each read writes to its own index.
struct Results {
    std::mutex mutex;
    std::vector<std::optional<Data>> pieces;
    int finished = 0;
};

// The stream is taken by value so that the coroutine holds it across the suspension. results is
// only a reference and has to outlive every read.
testsupport::StartedAtOnce readInto(std::shared_ptr<ChunkedStream> stream, Results &results, std::size_t index) {
    std::optional<Data> piece = co_await stream->readAsync(777);
    // Locked only after the co_await, so the mutex is never held across a suspension.
    std::lock_guard lock(results.mutex);
    results.pieces[index] = std::move(piece);
    ++results.finished;
}

// An input whose bytes arrive later: the first read waits for them and every later one queues behind it; each
// gets the next stretch of the body.
TEST(ChunkedStream, ConcurrentReadsGiveTheBodyInOrder) {
    auto input = std::make_shared<BufferedStream>();
    auto stream = std::make_shared<ChunkedStream>(input, signingConfig(false), std::string(kSeed), Headers());
    // Forty reads of up to 777 bytes have room for 31080, more than the 20013 of the encoded body,
    // so the last ones find the end and store nullopt.
    constexpr std::size_t kReads = 40;
    Results results;
    results.pieces.resize(kReads);
    for (std::size_t i = 0; i < kReads; ++i) {
        readInto(stream, results, i);
    }
    const Data data = pattern(20'000);
    // All 20000 bytes are in place before the executor is pumped, so the waiting read frames them
    // as a single chunk, 4e20 in hex.
    input->write(data);
    input->close();
    // The reads resume on the main thread's executor, which this pumps.
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            std::lock_guard lock(results.mutex);
            return results.finished == static_cast<int>(kReads);
        },
        std::chrono::seconds(20)));
    std::lock_guard lock(results.mutex);
    std::string body;
    // Joined by the order in which the reads were started, not that in which they finished.
    for (const auto &piece : results.pieces) {
        if (piece) {
            body += textOf(*piece);
        }
    }
    EXPECT_EQ(body, "4e20\r\n" + textOf(data) + "\r\n0\r\n\r\n");
}

// The body as python3-h11 reads it: the data and the trailers, which for a signed body end with the signature.
struct Parsed {
    std::string data;
    std::vector<std::pair<std::string, std::string>> trailers;
    std::vector<std::string> extensions; // each chunk line's text after the size
};

Parsed parsedByH11(const std::string &body) {
    // The script puts a request head before the body so that h11, as the server, decodes the
    // chunks. h11 does not hand out chunk extensions, so a regular expression takes them from the
    // raw body. A truncated body ends in sys.exit() with a message, which gives a nonzero status.
    const auto python = testsupport::runPython(
        "import h11, json, sys, re\n"
        "body = open(sys.argv[1], 'rb').read()\n"
        "head = b'PUT /upload HTTP/1.1\\r\\nHost: example\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n'\n"
        "server = h11.Connection(h11.SERVER)\n"
        "server.receive_data(head + body)\n"
        "data, trailers = b'', []\n"
        "while True:\n"
        "    event = server.next_event()\n"
        "    if isinstance(event, h11.Data): data += event.data\n"
        "    elif isinstance(event, h11.EndOfMessage):\n"
        "        trailers = [[n.decode(), v.decode()] for n, v in event.headers.raw_items()]\n"
        "        break\n"
        "    elif event is h11.NEED_DATA: sys.exit('cut short')\n"
        "exts = [m.decode() for m in re.findall(rb'(?m)^[0-9a-f]+(;[^\\r]*)\\r$', body)]\n"
        "print(json.dumps({'data': data.hex(), 'trailers': trailers, 'exts': exts}))\n",
        body);
    EXPECT_EQ(python.status, 0) << python.out;
    // Parsing with exceptions off turns bad output into a discarded value; that is not an object,
    // so the check below reports it and returns an empty Parsed.
    nlohmann::json reply = nlohmann::json::parse(python.out, nullptr, false);
    Parsed parsed;
    if (!reply.is_object()) {
        ADD_FAILURE() << python.out;
        return parsed;
    }
    const std::string hex = reply["data"].get<std::string>();
    // Two hex digits make a byte; the bound i + 1 keeps a lone last digit from being read as one.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        parsed.data += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    for (const auto &pair : reply["trailers"]) {
        parsed.trailers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    for (const auto &ext : reply["exts"]) {
        parsed.extensions.push_back(ext.get<std::string>());
    }
    return parsed;
}

// The Python signer's signatures of a chain: each chunk, then the trailers, chained from |seed|.
std::vector<std::string> oracleChain(
    const std::vector<std::string> &chunks,
    const std::vector<std::pair<std::string, std::string>> &trailers,
    const std::vector<std::string> &previous) {
    nlohmann::json cases = nlohmann::json::array();
    // Builds one case for the signer; only the signature type, the body and the previous signature
    // vary. The other fields repeat signingConfig() and have to change with it.
    auto base = [](int kind, const std::string &body, const std::string &prev) {
        return nlohmann::json{
            {"method", "PUT"},
            {"path", "/"},
            {"headers", nlohmann::json::array()},
            {"body", testsupport::hexEncoded(body)},
            {"algorithm", 0},
            {"signature_type", kind},
            {"region", "us-east-1"},
            {"service", "svc"},
            {"date", "20150830T123600Z"},
            {"epoch_ms", 1440938160000ULL},
            {"double_encode", false},
            {"normalize", false},
            {"omit_session_token", false},
            {"signed_body_value", ""},
            {"signed_body_header", false},
            {"akid", "AKIDEXAMPLE"},
            {"secret", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
            {"token", ""},
            {"expiration", 0},
            {"previous_signature", prev},
            {"unsigned_headers", nlohmann::json::array()},
            {"canonical_request", ""}};
    };
    // Each previous signature comes from the caller and not from the signer's last answer, so one
    // wrong signature shows at its own index instead of spoiling all that follow. previous needs
    // one entry more than chunks.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        cases.push_back(base(2, chunks[i], previous[i]));
    }
    // The trailers follow the last chunk: after four chunks they are signed over previous[4], the
    // signature of the empty one.
    nlohmann::json trailerCase = base(6, "", previous[chunks.size()]);
    for (const auto &[name, value] : trailers) {
        trailerCase["headers"].push_back({name, value});
    }
    cases.push_back(trailerCase);
    const auto python =
        testsupport::runPython(std::string(authtest::kSigningRules) + authtest::kSigningOracleMain, cases.dump());
    EXPECT_EQ(python.status, 0) << python.out;
    std::vector<std::string> signatures;
    nlohmann::json reply = nlohmann::json::parse(python.out, nullptr, false);
    // A reply that is no array leaves the list empty, and a case without a signature gives "", so
    // either fails the comparison in the test.
    if (reply.is_array()) {
        for (const auto &answer : reply) {
            signatures.push_back(answer.value("signature", ""));
        }
    }
    return signatures;
}

// The C signer's signature of one chunk (no trailers) or of the trailers, called directly: with the
// configuration's credentials it completes within the call.
std::string signedByC(
    runtimekit::SignatureType type,
    const std::string &chunk,
    const std::vector<std::pair<std::string, std::string>> &trailers,
    const std::string &previous) {
    tazu_allocator *allocator = runtimekit::processAllocator();
    const tazu_byte_cursor previousCursor = tazu_byte_cursor_from_array(previous.data(), previous.size());
    tazu_input_stream *input = nullptr;
    tazu_http_headers *headers = nullptr;
    tazu_signable *signable = nullptr;
    if (type == runtimekit::SignatureType::requestChunk) {
        const tazu_byte_cursor bytes = tazu_byte_cursor_from_array(chunk.data(), chunk.size());
        // An empty chunk has no stream at all, so input stays null and the release below is
        // skipped.
        input = chunk.empty() ? nullptr : tazu_input_stream_new_from_cursor(allocator, &bytes);
        signable = tazu_signable_new_chunk(allocator, input, previousCursor);
    } else {
        headers = tazu_http_headers_new(allocator);
        for (const auto &[name, value] : trailers) {
            tazu_http_headers_add(
                headers, tazu_byte_cursor_from_c_str(name.c_str()), tazu_byte_cursor_from_c_str(value.c_str()));
        }
        signable = tazu_signable_new_trailing_headers(allocator, headers, previousCursor);
    }
    // Starts from the signed configuration for its credentials, region, service and date, then
    // sets the signature type and leaves the signed body value empty, as the signable supplies
    // what is signed.
    runtimekit::SigningConfig config = signingConfig(true);
    config.signatureType = type;
    config.signedBodyValue = runtimekit::SignedBodyValue::empty();
    std::string signature;
    config.withCStruct([&](const tazu_signing_config_tazu &raw) {
        // The callback gets the address of the local string, which is sound only because signing
        // completes before this call returns.
        return tazu_sign_request_tazu(
            allocator,
            signable,
            &raw,
            [](tazu_signing_result *result, int, void *userData) {
                // The lambda captures nothing, as a C function pointer requires, and reaches the
                // string through userData. A failed signing or a missing property leaves an empty
                // signature, which matches no real one.
                tazu_string *value = nullptr;
                if (result != nullptr) {
                    tazu_signing_result_get_property(result, g_tazu_signature_property_name, &value);
                }
                *static_cast<std::string *>(userData) = value != nullptr ? tazu_string_c_str(value) : "";
            },
            &signature);
    });
    // The signable goes first, then the input or headers it was built on; only one of those two
    // was created, so both are checked for null.
    tazu_signable_destroy(signable);
    if (input != nullptr) {
        tazu_input_stream_release(input);
    }
    if (headers != nullptr) {
        tazu_http_headers_release(headers);
    }
    return signature;
}

TEST(ChunkedStream, BodiesWithACrc32cTrailerReadBackAsSent) {
    const Data input = pattern(150'000);
    const std::string crc = toBase64EncodedString(runtimekit::computeCRC32C(input));
    for (bool isSigned : {false, true}) {
        SCOPED_TRACE(isSigned ? "signed" : "unsigned");
        Headers trailers;
        trailers.add("x-meta", "kept");
        // Reads of 5000 bytes must not affect the framing: chunks are cut from the input at 65536
        // whatever count the reader asks for.
        const std::string body = readAll(*chunked({input}, isSigned, trailers, "crc32c"), 5000);
        const Parsed parsed = parsedByH11(body);
        EXPECT_EQ(parsed.data, textOf(input));
        ASSERT_GE(parsed.trailers.size(), 2u);
        // Order matters, since the signature covers the trailers as sent: the caller's own come
        // first, then the checksum, and the trailer signature last.
        EXPECT_EQ(parsed.trailers[0], (std::pair<std::string, std::string>{"x-meta", "kept"}));
        EXPECT_EQ(parsed.trailers[1], (std::pair<std::string, std::string>{"x-kexo-checksum-crc32c", crc}));
        if (!isSigned) {
            EXPECT_EQ(parsed.trailers.size(), 2u) << "no trailer signature";
            EXPECT_TRUE(parsed.extensions.empty());
            continue;
        }
        ASSERT_EQ(parsed.trailers.size(), 3u);
        EXPECT_EQ(parsed.trailers[2].first, "x-kexo-trailer-signature");
        // Chunks of 65536, 65536, 18928 and the empty one, each signed, then the trailers.
        ASSERT_EQ(parsed.extensions.size(), 4u);
        std::vector<std::string> chunks = {
            textOf(Data(input.begin(), input.begin() + 65'536)),
            textOf(Data(input.begin() + 65'536, input.begin() + 131'072)),
            textOf(Data(input.begin() + 131'072, input.end())),
            ""};
        std::vector<std::string> ours;
        for (const std::string &extension : parsed.extensions) {
            // Stops the test on any other extension, as the signature is cut out by the length of
            // this prefix.
            ASSERT_TRUE(extension.starts_with(";chunk-signature=")) << extension;
            ours.push_back(extension.substr(std::string(";chunk-signature=").size()));
        }
        // The trailer signature closes the list, giving five: four for the chunks and one for the
        // trailers.
        ours.push_back(parsed.trailers[2].second);
        std::vector<std::string> previous = {std::string(kSeed)};
        // Shifts the chain by one: previous becomes the seed and the first four signatures, so
        // ours[0] is checked over the seed and ours[1] over ours[0].
        previous.insert(previous.end(), ours.begin(), ours.end() - 1);
        // Only the first two trailers are passed, as the signature trailer is not part of what it
        // signs.
        EXPECT_EQ(oracleChain(chunks, {parsed.trailers[0], parsed.trailers[1]}, previous), ours);
        // The same chain again with the C signer, so a rule misread in the Python one would not
        // pass unnoticed.
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(signedByC(runtimekit::SignatureType::requestChunk, chunks[i], {}, previous[i]), ours[i])
                << "chunk " << i << " by the C signer";
        }
        EXPECT_EQ(
            signedByC(
                runtimekit::SignatureType::requestTrailingHeaders,
                "",
                {parsed.trailers[0], parsed.trailers[1]},
                previous.back()),
            ours.back())
            << "the trailers by the C signer";
    }
}

TEST(ChunkedStream, SignsTheEmptyChunkOfAnEmptyInputOnce) {
    const std::string body = readAll(*chunked({}, true));
    ASSERT_TRUE(body.starts_with("0;chunk-signature=")) << body;
    EXPECT_TRUE(body.ends_with("\r\n\r\n"));
    // The prefix "0;chunk-signature=" is 18 characters long, and the signature runs from there to
    // the first line end.
    const std::string signature = body.substr(18, body.find('\r') - 18);
    // oracleChain() also signs a trailer case and needs a previous signature for it, so the one
    // under test is passed second; only the first answer is compared.
    EXPECT_EQ(oracleChain({""}, {}, {std::string(kSeed), signature}).front(), signature);
    EXPECT_EQ(body.find("x-kexo-trailer-signature"), std::string::npos) << "no trailers, no trailer signature";
}

TEST(ChunkedStream, BuilderStepsInstallTheBodyAndItsHeaders) {
    HTTPRequestBuilder data;
    data.withBody(ByteStream::data(bytesOf("abc")));
    // A body held as data is refused before any header is written, as the next line checks; only a
    // stream can be sent in chunks.
    EXPECT_THROW(setTazuChunkedHeaders(data), ClientError);
    EXPECT_FALSE(data.build()->headers().exists("Content-Encoding"));
    EXPECT_THROW(setChunkedBody(data, signingConfig(false), "", Headers(), std::nullopt), ClientError);

    HTTPRequestBuilder large;
    large.withBody(ByteStream::stream(std::make_shared<PiecesStream>(std::vector<Data>{Data(1'048'576, 'a')})));
    setTazuChunkedHeaders(large);
    const Headers headers = large.build()->headers();
    EXPECT_EQ(headers.value("Content-Encoding"), "tazu-chunked");
    EXPECT_EQ(headers.value("Transfer-Encoding"), "chunked");
    // The decoded length is the size before framing, here the 1048576 bytes of the stream.
    EXPECT_EQ(headers.value("X-Kexo-Decoded-Content-Length"), "1048576");

    std::shared_ptr<Stream> original = large.body().stream();
    // The unknown name throws while the new stream is being made, so the builder must still hold
    // the very stream saved above.
    EXPECT_THROW(setChunkedBody(large, signingConfig(false), "", Headers(), "crc-32"), UnknownChecksumError);
    EXPECT_EQ(large.body().stream(), original) << "unchanged on failure";
    setChunkedBody(large, signingConfig(false), "", Headers(), "crc32");
    // The body is now a ChunkedStream in place of the stream it was given.
    EXPECT_NE(std::dynamic_pointer_cast<ChunkedStream>(large.body().stream()), nullptr);

    HTTPRequestBuilder open;
    // A BufferedStream that is still open has no known length, so the decoded length header cannot
    // be written.
    open.withBody(ByteStream::stream(std::make_shared<BufferedStream>()));
    try {
        setTazuChunkedHeaders(open);
        FAIL() << "an unknown length";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.message(), "Cannot use tazu-chunked encoding with an unknown stream length!");
    }
    EXPECT_EQ(open.build()->headers().value("Transfer-Encoding"), "chunked") << "the first two stay";
}

} // namespace
} // namespace clientruntime::chunkedtest
