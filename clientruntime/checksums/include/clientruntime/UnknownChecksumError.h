#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A checksum name that ChecksumAlgorithm::from() does not know (notSupported, carrying the name).
class UnknownChecksumError : public platform::core::Error {
public:
    [[nodiscard]] static UnknownChecksumError notSupported(std::string checksum) {
        return UnknownChecksumError(std::move(checksum));
    }

    [[nodiscard]] const std::string &checksum() const { return checksum_; }
    [[nodiscard]] std::string description() const override { return "Unknown checksum: " + checksum_; }

private:
    explicit UnknownChecksumError(std::string checksum) : checksum_(std::move(checksum)) {}

    std::string checksum_;
};

} // namespace clientruntime
