/*
 * Maps checksum names to algorithms and back, makes the running checksum for an algorithm, and
 * ranks algorithms for validation. Name lookup compares against the text toString() gives, so that
 * one switch defines the names in both directions. The rank is a position in one priority table,
 * which leaves MD5 out; the validation list drops MD5 before it sorts.
 */
#include "clientruntime/ChecksumAlgorithm.h"

#include "clientruntime/CRC32.h"
#include "clientruntime/CRC32C.h"
#include "clientruntime/CRC64NVME.h"
#include "clientruntime/MD5.h"
#include "clientruntime/SHA1.h"
#include "clientruntime/SHA256.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <limits>

namespace clientruntime {

namespace {

// The position is the rank: crc32c has 0 and sha256 has 4, so moving an entry changes the ranks.
constexpr std::array<ChecksumAlgorithm, 5> kPriority = {
    ChecksumAlgorithm::crc32c,
    ChecksumAlgorithm::crc32,
    ChecksumAlgorithm::crc64nvme,
    ChecksumAlgorithm::sha1,
    ChecksumAlgorithm::sha256};

} // namespace

const std::array<ChecksumAlgorithm, 6> &ChecksumAlgorithm::allCases() {
    static constexpr std::array<ChecksumAlgorithm, 6> kAll = {crc32, crc32c, crc64nvme, sha1, sha256, md5};
    return kAll;
}

// Only the input is lower-cased, so the names in toString() must stay lower-case to be found:
// "SHA256" becomes "sha256" and matches.
std::optional<ChecksumAlgorithm> ChecksumAlgorithm::from(std::string_view name) {
    const std::string lower = platform::foundation::lowercased(name);
    for (ChecksumAlgorithm algorithm : allCases()) {
        if (algorithm.toString() == lower) {
            return algorithm;
        }
    }
    return std::nullopt;
}

std::vector<ChecksumAlgorithm> ChecksumAlgorithm::fromList(const std::vector<std::string> &names) {
    std::vector<ChecksumAlgorithm> algorithms;
    for (const std::string &name : names) {
        // Unknown names are dropped without an error; the order and duplicates of the known ones
        // are kept.
        if (std::optional<ChecksumAlgorithm> algorithm = from(name)) {
            algorithms.push_back(*algorithm);
        }
    }
    return algorithms;
}

std::string ChecksumAlgorithm::toString() const {
    switch (case_) {
        case Case::crc32:
            return "crc32";
        case Case::crc32c:
            return "crc32c";
        case Case::crc64nvme:
            return "crc64nvme";
        case Case::sha1:
            return "sha1";
        case Case::sha256:
            return "sha256";
        case Case::md5:
            return "md5";
    }
    return {};
}

std::shared_ptr<Checksum> ChecksumAlgorithm::createChecksum() const {
    switch (case_) {
        case Case::crc32:
            return std::make_shared<CRC32>();
        case Case::crc32c:
            return std::make_shared<CRC32C>();
        case Case::crc64nvme:
            return std::make_shared<CRC64NVME>();
        case Case::sha1:
            return std::make_shared<SHA1>();
        case Case::sha256:
            return std::make_shared<SHA256>();
        case Case::md5:
            return std::make_shared<MD5>();
    }
    return nullptr;
}

// An algorithm missing from the table, as md5 is, gets the largest size_t and so ranks behind the
// listed ones.
std::size_t ChecksumAlgorithm::rank() const {
    const auto *found = std::find(kPriority.begin(), kPriority.end(), *this);
    return found == kPriority.end() ? std::numeric_limits<std::size_t>::max()
                                    : static_cast<std::size_t>(found - kPriority.begin());
}

std::vector<ChecksumAlgorithm> getPriorityOrderValidationList(std::vector<ChecksumAlgorithm> algorithms) {
    std::erase(algorithms, ChecksumAlgorithm::md5);
    // Duplicates are not merged: an algorithm named twice stays in the list twice.
    std::stable_sort(algorithms.begin(), algorithms.end());
    return algorithms;
}

} // namespace clientruntime
