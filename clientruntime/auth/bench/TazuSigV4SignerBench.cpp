// TazuSigV4Signer::signRequest of a request with 20 headers (its builder made afresh, properties read, configuration
// converted, the signed headers copied back) against tazu_sign_request_tazu alone on a C message of the same
// method, path and headers, timed in turns ("ratio": ours over the peer's throughput).
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/SigningConfig.h"

#include "InTurns.h"

#include <platform/async/SyncWait.h>

#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>
#include <tazu/http/request_response.h>

#include <string>
#include <utility>
#include <vector>

namespace clientruntime {
namespace {

// One fixed instant, in seconds, given to both signers so that they sign for the same time on
// every run.
constexpr double kDate = 1440938160.0;

std::vector<std::pair<std::string, std::string>> twentyHeaders() {
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Host", "service.us-east-1.example"}, {"Content-Type", "application/x-amz-json-1.1"}};
    // Starts at the two headers already present, so it adds X-Meta-2 to X-Meta-19, 18 entries, for
    // 20 in total.
    for (int i = headers.size(); i < 20; ++i) {
        headers.emplace_back("X-Meta-" + std::to_string(i), "value number " + std::to_string(i));
    }
    return headers;
}

// The headers, signer, identity, properties and C-side configuration are prepared once, outside
// the two timed lambdas, so each turn measures only building and signing one request.
void BM_SignRequest_AgainstTheCSigner(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    const auto headers = twentyHeaders();
    TazuSigV4Signer signer;
    auto identity = std::make_shared<TazuCredentialIdentity>(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt, std::nullopt, "session-token");
    Attributes properties;
    properties.set(SigningPropertyKeys::bidirectionalStreaming, false);
    properties.set(SigningPropertyKeys::unsignedBody, false);
    properties.set(SigningPropertyKeys::signingName, std::string("svc"));
    properties.set(SigningPropertyKeys::signingRegion, std::string("us-east-1"));
    properties.set(SigningPropertyKeys::signingAlgorithm, SigningAlgorithm::sigv4);
    properties.set(SigningPropertyKeys::sigV4AuthSchemeTests, Instant(std::chrono::duration<double>(kDate)));

    // Must stay in step with |properties| and |identity| above: the same service, region, date,
    // key pair and session token. If one side changed alone, the two would no longer do comparable
    // work.
    runtimekit::SigningConfig config;
    config.service = "svc";
    config.region = "us-east-1";
    config.date = runtimekit::instantAt(kDate);
    config.credentials = std::make_shared<runtimekit::Credentials>(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::string("session-token"));
    config.expiration = 0;
    config.useDoubleURIEncode = true;
    config.shouldNormalizeURIPath = true;
    runtimekit::inTurns(
        state,
        [&] {
            // Made anew each turn because signRequest() takes the builder by move, and a reused
            // one would carry the headers of an earlier signature.
            auto builder = std::make_shared<HTTPRequestBuilder>();
            builder->withMethod(HTTPMethodType::post).withHost("service.us-east-1.example").withPath("/");
            for (const auto &[name, value] : headers) {
                builder->withHeader(name, value);
            }
            // syncWait blocks until the coroutine has finished, so the whole signing falls within
            // the turn; DoNotOptimize keeps the otherwise unused result from being optimized away.
            benchmark::DoNotOptimize(
                platform::async::syncWait(signer.signRequest(std::move(builder), identity, properties)));
        },
        [&] {
            tazu_allocator *allocator = runtimekit::processAllocator();
            tazu_http_message *message = tazu_http_message_new_request(allocator);
            tazu_http_message_set_request_method(message, tazu_byte_cursor_from_c_str("POST"));
            tazu_http_message_set_request_path(message, tazu_byte_cursor_from_c_str("/"));
            for (const auto &[name, value] : headers) {
                tazu_http_header raw{};
                // The cursors point into the strings of |headers|, which outlive every turn.
                raw.name = tazu_byte_cursor_from_array(name.data(), name.size());
                raw.value = tazu_byte_cursor_from_array(value.data(), value.size());
                tazu_http_message_add_header(message, raw);
            }
            tazu_signable *signable = tazu_signable_new_http_request(allocator, message);
            // The C struct is lent to this lambda as |raw|, so the signing call is made inside it
            // and the struct is not kept beyond it.
            config.withCStruct([&](const tazu_signing_config_tazu &raw) {
                // The completion callback is a plain function pointer and cannot capture, so the
                // message travels through |userData|. It must have run by the time this call
                // returns, since the signable and the message are released straight afterwards.
                return tazu_sign_request_tazu(
                    allocator,
                    signable,
                    &raw,
                    [](tazu_signing_result *result, int, void *userData) {
                        // Writes the signature headers into the message, the counterpart of our
                        // signer copying them back into its request.
                        tazu_apply_signing_result_to_http_request(
                            static_cast<tazu_http_message *>(userData), runtimekit::processAllocator(), result);
                    },
                    message);
            });
            // The signable refers to the message, so it goes first; the release then drops this
            // turn's reference.
            tazu_signable_destroy(signable);
            tazu_http_message_release(message);
        });
}
BENCHMARK(BM_SignRequest_AgainstTheCSigner);

} // namespace
} // namespace clientruntime
