#include "sdkruntime/Sha256TreeHashMiddleware.h"

#include "runtimekit/Checksums.h"
#include "runtimekit/Hash.h"

#include <algorithm>

namespace sdkruntime {

namespace {

constexpr std::size_t kPieceSize = 1'048'576;

} // namespace

std::optional<std::string> computeTreeHash(const std::vector<std::vector<std::uint8_t>> &hashes) {
    if (hashes.empty()) {
        return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> level = hashes;
    std::vector<std::uint8_t> pair;
    while (level.size() > 1) {
        std::vector<std::vector<std::uint8_t>> next;
        next.reserve((level.size() + 1) / 2);
        for (std::size_t i = 0; i < level.size(); i += 2) {
            if (i + 1 == level.size()) {
                next.push_back(std::move(level[i]));
                continue;
            }
            pair.assign(level[i].begin(), level[i].end());
            pair.insert(pair.end(), level[i + 1].begin(), level[i + 1].end());
            next.push_back(runtimekit::computeSHA256(pair, 0));
        }
        level = std::move(next);
    }
    return runtimekit::encodeToHexString(level.front());
}

std::pair<std::optional<std::string>, std::optional<std::string>> computeHashes(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return {std::nullopt, std::nullopt};
    }
    std::vector<std::vector<std::uint8_t>> pieces;
    pieces.reserve((data.size() + kPieceSize - 1) / kPieceSize);
    for (std::size_t at = 0; at < data.size(); at += kPieceSize) {
        pieces.push_back(runtimekit::computeSHA256(data.subspan(at, std::min(kPieceSize, data.size() - at)), 0));
    }
    return {runtimekit::encodeToHexString(runtimekit::computeSHA256(data, 0)), computeTreeHash(pieces)};
}

platform::async::Task<void>
addTreeHash(clientruntime::HTTPRequestBuilder &builder, clientruntime::Context &attributes) {
    const std::shared_ptr<clientruntime::Stream> stream = builder.body().stream();
    if (!stream) {
        co_return;
    }
    const std::int64_t position = stream->position();
    const bool seekable = stream->isSeekable();
    platform::async::Task<std::optional<clientruntime::Data>> reading = stream->readToEndAsync();
    const std::optional<clientruntime::Data> bytes = co_await std::move(reading);
    if (seekable) {
        stream->seek(position);
    } else {
        builder.withBody(clientruntime::ByteStream::data(bytes));
    }
    if (!bytes || bytes->empty()) {
        co_return;
    }
    const auto [linear, tree] = computeHashes(*bytes);
    if (linear && tree) {
        builder.withHeader("X-Kexo-Sha256-Tree-Hash", *tree);
        attributes.set(contentSha256Key, *linear);
    }
}

} // namespace sdkruntime
