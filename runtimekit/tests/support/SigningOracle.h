/*
 * Passes signing cases as JSON lines to one long-lived Python child process and matches its
 * replies to them purely by order. The child's output is kept as one growing text, and a count of
 * the replies already consumed tells where the next one starts. A mutex covers the whole exchange,
 * so callers on several threads take turns. Failures come back as text in the answer's error
 * member, next to errors the child reports itself.
 */
#pragma once

// The request-signing algorithm written again in Python (cruntime/auth/tests/support/signing_oracle.h), run once per
// test executable and fed one case a line: sign() gives the signature and the headers or query parameters signing
// adds, for a case of the oracle's own form.

#include "support/NetworkTestSupport.h"
#include "support/signing_oracle.h"
#include "tls_test_support.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace runtimekit::testsupport {

class SigningOracle {
public:
    // The child starts on the first call, not at program start, and later calls share it.
    [[nodiscard]] static SigningOracle &shared() {
        static SigningOracle oracle;
        return oracle;
    }

    struct Answer {
        std::string signature = {};
        std::vector<std::pair<std::string, std::string>> headers = {}; // added by signing, in order
        std::vector<std::pair<std::string, std::string>> params = {};  // added by signing, already encoded
        std::string error = {};
    };

    // |signingCase| holds every member the oracle reads (see signing_oracle.h).
    [[nodiscard]] Answer sign(const nlohmann::json &signingCase) {
        // Held from the write until the reply is read: replies carry no identifier, so two
        // overlapping cases could not be told apart.
        std::lock_guard lock(mutex_);
        // dump() without an indent escapes newlines inside strings, so the one added here is the
        // only one and ends the case.
        std::string line = signingCase.dump() + "\n";
        // A pipe may take only part of a long line, so the loop carries on from the first
        // unwritten byte.
        for (std::size_t written = 0; written < line.size();) {
            ssize_t n = ::write(process_.in, line.data() + written, line.size() - written);
            if (n <= 0) {
                return {.error = "the oracle took no input"};
            }
            written += static_cast<std::size_t>(n);
        }
        std::string text;
        bool answered = iotest::Signal::waitFor(
            [&] {
                text = process_.text();
                // A reply counts only once its newline is there, so a half-received line is never
                // parsed.
                return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) > answered_;
            },
            std::chrono::milliseconds(10000));
        if (!answered) {
            return {.error = "the oracle gave no answer: " + text};
        }
        std::size_t start = 0;
        // Steps over the consumed lines: with answered_ at 2 and the text "a\nb\nc\n", start goes
        // 0, 2, 4 and the reply is "c".
        for (std::size_t i = 0; i < answered_; ++i) {
            start = text.find('\n', start) + 1;
        }
        ++answered_;
        // The false turns off parse exceptions; bad JSON yields a discarded value, tested next.
        nlohmann::json reply =
            nlohmann::json::parse(text.substr(start, text.find('\n', start) - start), nullptr, false);
        if (reply.is_discarded() || !reply.is_object()) {
            return {.error = "the oracle's answer is not JSON: " + text.substr(start)};
        }
        Answer answer;
        answer.error = reply.value("error", "");
        answer.signature = reply.value("signature", "");
        answer.headers = pairs(reply.value("headers", nlohmann::json::array()));
        answer.params = pairs(reply.value("params", nlohmann::json::array()));
        return answer;
    }

private:
    // The loop appended to the rules uses sys, json and sign, which the rules text has to bring
    // into scope.
    SigningOracle()
        : process_(
              {QUORVEL_PYTHON,
               "-u",
               "-c",
               std::string(authtest::kSigningRules) +
                   "\nfor line in sys.stdin:\n    print(json.dumps(sign(json.loads(line))), flush=True)\n"}) {}

    static std::string fromHex(const std::string &hex) {
        std::vector<std::uint8_t> bytes = bytesFromHex(hex);
        return {bytes.begin(), bytes.end()};
    }
    // Names and values both arrive as hexadecimal, each entry a two-element array.
    static std::vector<std::pair<std::string, std::string>> pairs(const nlohmann::json &list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const nlohmann::json &pair : list) {
            out.emplace_back(fromHex(pair.at(0).get<std::string>()), fromHex(pair.at(1).get<std::string>()));
        }
        return out;
    }

    std::mutex mutex_;
    iotest::Peer process_;
    std::size_t answered_ = 0;
};

} // namespace runtimekit::testsupport
