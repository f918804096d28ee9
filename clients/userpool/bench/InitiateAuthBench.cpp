// Reading a typical InitiateAuth answer (three tokens, the expiry, the token type, empty challenge parameters) into
// InitiateAuthOutput: the client's reader against nlohmann-json parsing the same bytes and filling the same struct
// with the same rules (strings only from strings, the expiry from any number in range, null map members left out).
#include "clients/userpool/Structures.h"

#include "clientruntime/json/Reader.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using clients::userpool::InitiateAuthOutput;
using clients::userpool::OstrelIdentityProviderClientTypes::AuthenticationResultType;
using clients::userpool::OstrelIdentityProviderClientTypes::ChallengeNameType;
using clients::userpool::OstrelIdentityProviderClientTypes::NewDeviceMetadataType;

// Returns a three-part, dot-separated string whose middle is one character repeated, so length 900
// gives 36 + 900 + 13 = 949 characters. None of them needs escaping in JSON, which lets answer()
// splice the result straight between quotes.
std::string token(char fill, std::size_t length) {
    std::string text = "eyJraWQiOiJrMSIsImFsZyI6IlJTMjU2In0.";
    text.append(length, fill);
    return text + ".c2lnbmF0dXJl";
}

// Built on first use and kept for the whole run, so both benchmarks read the same bytes and may
// hold the reference while they loop.
const clientruntime::Data &answer() {
    static const clientruntime::Data body = [] {
        const std::string text = R"({"AuthenticationResult":{"AccessToken":")" + token('A', 900) +
                                 R"(","ExpiresIn":3600,"IdToken":")" + token('B', 1100) +
                                 R"(","TokenType":"Bearer"},"ChallengeParameters":{}})";
        return clientruntime::Data(text.begin(), text.end());
    }();
    return body;
}

// A missing key, a null and a value of another type all come back as nullopt, while an empty
// string stays a present value. On a value that is not an object, find gives end(), so that reads
// as missing too.
std::optional<std::string> stringOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::int64_t> integerOf(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        // nlohmann stores a non-negative integer such as 3600 as unsigned, and is_number_integer
        // covers both kinds. Above INT64_MAX the conversion would turn negative, so
        // 9223372036854775808 is left out instead.
        return found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX
                   ? std::nullopt
                   : std::optional<std::int64_t>(found->get<std::int64_t>());
    }
    // The fraction is cut towards zero before the range check: 3600.9 gives 3600 and -0.5 gives 0.
    const double value = std::trunc(found->get<double>());
    // Converting a double outside the range is undefined behaviour, hence the check first. The
    // upper bound is 2^63 with >=, because INT64_MAX has no exact double; -2^63 has one and fits,
    // so it is let through.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

InitiateAuthOutput withNlohmann(const clientruntime::Data &body) {
    InitiateAuthOutput output;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object,
    // so the caller gets an empty output rather than a throw.
    const nlohmann::json root = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!root.is_object()) {
        return output;
    }
    // Missing or null leaves the result unset. Any other value sets it, even one that is not an
    // object, in which case its members keep their defaults.
    if (const auto found = root.find("AuthenticationResult"); found != root.end() && !found->is_null()) {
        AuthenticationResultType result;
        if (found->is_object()) {
            result.accessToken = stringOf(*found, "AccessToken");
            // The expiry falls back to 0 when it is missing, not a number or out of range.
            result.expiresIn = integerOf(*found, "ExpiresIn").value_or(0);
            result.tokenType = stringOf(*found, "TokenType");
            result.refreshToken = stringOf(*found, "RefreshToken");
            result.idToken = stringOf(*found, "IdToken");
            if (const auto device = found->find("NewDeviceMetadata"); device != found->end() && device->is_object()) {
                result.newDeviceMetadata =
                    NewDeviceMetadataType{stringOf(*device, "DeviceGroupKey"), stringOf(*device, "DeviceKey")};
            }
        }
        output.authenticationResult = std::move(result);
    }
    if (const auto found = root.find("AvailableChallenges"); found != root.end() && found->is_array()) {
        std::vector<ChallengeNameType> challenges;
        for (const auto &element : *found) {
            // One element that is not a string, null included, fails the whole read; an empty
            // array gives a list that is set but empty.
            if (!element.is_string()) {
                throw std::runtime_error("a challenge that is not a string");
            }
            challenges.emplace_back(element.get<std::string>());
        }
        output.availableChallenges = std::move(challenges);
    }
    if (const auto found = root.find("ChallengeName"); found != root.end() && found->is_string()) {
        output.challengeName = ChallengeNameType(found->get<std::string>());
    }
    if (const auto found = root.find("ChallengeParameters"); found != root.end() && found->is_object()) {
        std::map<std::string, std::string> parameters;
        for (const auto &[key, value] : found->items()) {
            // Null members are dropped, any other non-string fails the read, and {} as in answer()
            // gives a map that is set but empty.
            if (value.is_null()) {
                continue;
            }
            if (!value.is_string()) {
                throw std::runtime_error("a parameter that is not a string");
            }
            parameters.emplace(key, value.get<std::string>());
        }
        output.challengeParameters = std::move(parameters);
    }
    output.session = stringOf(root, "Session");
    return output;
}

void BM_ReadInitiateAuthOutput_Client(benchmark::State &state) {
    const clientruntime::Data &body = answer();
    for (auto _ : state) {
        // Parsing happens inside the loop, so each iteration pays for both the parse and the
        // filling of the struct.
        const auto root = clientruntime::json::Reader::from(body);
        InitiateAuthOutput output = InitiateAuthOutput::readMembers(*root);
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadInitiateAuthOutput_Client);

void BM_ReadInitiateAuthOutput_Nlohmann(benchmark::State &state) {
    const clientruntime::Data &body = answer();
    // Checked once, outside the timing. Both sides dereference the authentication result directly,
    // which holds because answer() carries one.
    if (withNlohmann(body).authenticationResult->idToken !=
        InitiateAuthOutput::readMembers(*clientruntime::json::Reader::from(body)).authenticationResult->idToken) {
        state.SkipWithError("the two readers disagree");
        // SkipWithError only marks the run as failed, so the function has to return by itself.
        return;
    }
    for (auto _ : state) {
        InitiateAuthOutput output = withNlohmann(body);
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadInitiateAuthOutput_Nlohmann);

} // namespace
