#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

class Checksum;

// A checksum algorithm that services name on the wire. Equal by case; ordered by validation priority (crc32c,
// crc32, crc64nvme, sha1, sha256), md5 after all of them, so two md5 values are neither less nor greater.
class ChecksumAlgorithm {
public:
    enum class Case : std::uint8_t { crc32, crc32c, crc64nvme, sha1, sha256, md5 };

    static const ChecksumAlgorithm crc32;
    static const ChecksumAlgorithm crc32c;
    static const ChecksumAlgorithm crc64nvme;
    static const ChecksumAlgorithm sha1;
    static const ChecksumAlgorithm sha256;
    static const ChecksumAlgorithm md5;

    constexpr explicit ChecksumAlgorithm(Case value) : case_(value) {}

    // Every case, in declaration order.
    [[nodiscard]] static const std::array<ChecksumAlgorithm, 6> &allCases();
    // The case whose wire name equals |name| lower-cased; none for any other text.
    [[nodiscard]] static std::optional<ChecksumAlgorithm> from(std::string_view name);
    // from() of each name in order, unknown names skipped, duplicates kept.
    [[nodiscard]] static std::vector<ChecksumAlgorithm> fromList(const std::vector<std::string> &names);

    [[nodiscard]] constexpr Case value() const { return case_; }
    // The wire name: "crc32", "crc32c", "crc64nvme", "sha1", "sha256", "md5".
    [[nodiscard]] std::string toString() const;
    // Every case but md5.
    [[nodiscard]] bool isFlexibleChecksum() const { return case_ != Case::md5; }
    // A new running checksum of this algorithm in its initial state.
    [[nodiscard]] std::shared_ptr<Checksum> createChecksum() const;

    friend constexpr bool operator==(ChecksumAlgorithm, ChecksumAlgorithm) = default;
    friend bool operator<(ChecksumAlgorithm a, ChecksumAlgorithm b) { return a.rank() < b.rank(); }
    friend bool operator>(ChecksumAlgorithm a, ChecksumAlgorithm b) { return b < a; }
    friend bool operator<=(ChecksumAlgorithm a, ChecksumAlgorithm b) { return !(b < a); }
    friend bool operator>=(ChecksumAlgorithm a, ChecksumAlgorithm b) { return !(a < b); }

private:
    // The position in the priority list; md5 after every position.
    [[nodiscard]] std::size_t rank() const;

    Case case_;
};

inline constexpr ChecksumAlgorithm ChecksumAlgorithm::crc32{Case::crc32};
inline constexpr ChecksumAlgorithm ChecksumAlgorithm::crc32c{Case::crc32c};
inline constexpr ChecksumAlgorithm ChecksumAlgorithm::crc64nvme{Case::crc64nvme};
inline constexpr ChecksumAlgorithm ChecksumAlgorithm::sha1{Case::sha1};
inline constexpr ChecksumAlgorithm ChecksumAlgorithm::sha256{Case::sha256};
inline constexpr ChecksumAlgorithm ChecksumAlgorithm::md5{Case::md5};

// |algorithms| without md5, sorted by validation priority (a stable sort: equal entries stay adjacent in order).
[[nodiscard]] std::vector<ChecksumAlgorithm> getPriorityOrderValidationList(std::vector<ChecksumAlgorithm> algorithms);

} // namespace clientruntime

template <> struct std::hash<clientruntime::ChecksumAlgorithm> {
    std::size_t operator()(clientruntime::ChecksumAlgorithm algorithm) const noexcept {
        return static_cast<std::size_t>(algorithm.value());
    }
};
