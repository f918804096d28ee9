#pragma once

// What the clients' response fuzz targets report of one input, so that their seeds can be checked for what they
// should produce through the same entry the fuzzer calls, and the seeds and their mutations that the tests feed it.

#include "clients/runners/JSONValues.h"
#include "clients/runners/ModeledServiceError.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include "platform/async/SyncWait.h"

#include "platform/core/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace clients::runners::testkit {

// One input through the operation it picked: the operation's name, whether a 200 response read as its output
// ("read") or the kind of typed error it failed with, and the kind of error the same bytes as a 400 response
// dispatched to (see errorKind).
struct ResponseOutcome {
    std::string operation;
    std::string output;
    std::string error;

    bool operator==(const ResponseOutcome &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const ResponseOutcome &o) {
    return out << "{" << o.operation << ", " << o.output << ", " << o.error << "}";
}

// The kind of |error|: "modeled <type>", "unknown <type>" ("unknown -" without one), "missingRequiredData" for an
// error body without a code, "decode error" or "reader error" for a body that does not decode, "failed" for any other
// typed error.
inline std::string errorKind(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const clients::runners::ModeledServiceErrorBase &e) {
        return "modeled " + e.typeName().value_or("-");
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        return "unknown " + e.typeName().value_or("-");
    } catch (const clientruntime::BaseErrorDecodeError &e) {
        return e.errorCase() == clientruntime::BaseErrorDecodeError::Case::missingRequiredData ? "missingRequiredData"
                                                                                               : "decode error";
    } catch (const clientruntime::ReaderError &) {
        return "reader error";
    } catch (const platform::core::Error &) {
        return "failed";
    }
}

// The layout every response fuzz target reads: the first byte picks the operation, the second the reader; then the
// length of the error-type header's value (0: no header) and the value; the rest is the body. Any failure must be a
// typed error, and a dispatcher always gives an error (else the target traps).

// The bytes after the operation and reader bytes as a response of |status|.
inline std::shared_ptr<clientruntime::HTTPResponse> responseOf(const std::uint8_t *data, std::size_t size, int status) {
    clientruntime::Headers headers;
    std::size_t offset = 0;
    if (size > 0) {
        const std::size_t length = data[0] < size - 1 ? data[0] : size - 1;
        offset = 1 + length;
        if (length > 0) {
            headers.add("X-Kexon-Errortype", std::string(reinterpret_cast<const char *>(data + 1), length));
        }
    }
    return std::make_shared<clientruntime::HTTPResponse>(
        headers,
        static_cast<clientruntime::HTTPStatusCode>(status),
        clientruntime::ByteStream::data(clientruntime::Data(data + offset, data + size)));
}

using Reader = clientruntime::json::Reader;

// The body's tree as a reader parses it, or null when the parse fails.
inline std::shared_ptr<Reader> parsedBody(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    try {
        return Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return nullptr;
    }
}

// |node| as one record of type T, described, and as a list of them.
template <typename T> void readRecord(const Reader &node) {
    try {
        (void)describe(T::read(node));
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::runners::readList(node, &T::read);
    } catch (const platform::core::Error &) {
    }
}

// What a target does with an output besides describing it: nothing.
struct NoInspection {
    template <typename Output> void operator()(const Output &) const {}
};

// The operation's output read from a 200 response, described and given to Inspect, and its error from a 400 one.
template <typename Op, typename Inspect> ResponseOutcome throughOperation(const std::uint8_t *data, std::size_t size);

using Operation = ResponseOutcome (*)(const std::uint8_t *, std::size_t);
using RecordReader = void (*)(const Reader &);

// One entry per operation of the tuple, in its order.
template <typename Inspect, typename... Op> constexpr auto operationsOf(std::tuple<Op...> *) {
    return std::array<Operation, sizeof...(Op)>{&throughOperation<Op, Inspect>...};
}

// What |data| came to (nothing for an input shorter than two bytes): the operation's outcome, the reader run on the
// body's tree for coverage.
template <std::size_t Operations, std::size_t Readers>
ResponseOutcome responseOutcome(
    const std::array<Operation, Operations> &operations,
    const std::array<RecordReader, Readers> &readers,
    const std::uint8_t *data,
    std::size_t size) {
    if (size < 2) {
        return {};
    }
    const ResponseOutcome outcome = operations[data[0] % Operations](data + 2, size - 2);
    if (const std::shared_ptr<Reader> root = parsedBody(data + 2, size - 2)) {
        readers[data[1] % Readers](*root);
    }
    return outcome;
}

// The seeds in |folder|, by file name.
inline std::map<std::string, std::vector<std::uint8_t>> seedsIn(const std::filesystem::path &folder) {
    std::map<std::string, std::vector<std::uint8_t>> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        found.emplace(
            entry.path().filename().string(),
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return found;
}

// |rounds| inputs made from |seed| by one to four random byte changes, deletions or insertions each.
inline std::vector<std::vector<std::uint8_t>>
mutationsOf(const std::vector<std::uint8_t> &seed, std::mt19937 &random, int rounds = 200) {
    std::vector<std::vector<std::uint8_t>> inputs;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::uint8_t> input = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const std::size_t at = random() % input.size();
            switch (random() % 3) {
                case 0:
                    input[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            }
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

template <typename Op, typename Inspect> ResponseOutcome throughOperation(const std::uint8_t *data, std::size_t size) {
    ResponseOutcome outcome{std::string(Op::name), "read", ""};
    try {
        const typename Op::Output output = platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200)));
        Inspect{}(output);
        (void)describe(output);
    } catch (const platform::core::Error &) {
        outcome.output = errorKind(std::current_exception());
    }
    try {
        const std::exception_ptr error = platform::async::syncWait(Op::httpError(responseOf(data, size, 400)));
        if (!error) {
            __builtin_trap();
        }
        outcome.error = errorKind(error);
    } catch (const platform::core::Error &) {
        outcome.error = errorKind(std::current_exception());
    }
    return outcome;
}

} // namespace clients::runners::testkit
