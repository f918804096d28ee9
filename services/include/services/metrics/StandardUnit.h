#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <string_view>
#include <vector>

namespace services::MetrivoClientTypes {

// The unit of a metric value. It is its text: a named unit ("Count", "Milliseconds", ...) or any other
// text, which is kept as it came (the unknown case). Equal texts are equal units.
class StandardUnit {
public:
    // Never fails: a text outside the named units becomes the unknown case holding it.
    explicit StandardUnit(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    [[nodiscard]] static StandardUnit bits() { return StandardUnit("Bits"); }
    [[nodiscard]] static StandardUnit bitsSecond() { return StandardUnit("Bits/Second"); }
    [[nodiscard]] static StandardUnit bytes() { return StandardUnit("Bytes"); }
    [[nodiscard]] static StandardUnit bytesSecond() { return StandardUnit("Bytes/Second"); }
    [[nodiscard]] static StandardUnit count() { return StandardUnit("Count"); }
    [[nodiscard]] static StandardUnit countSecond() { return StandardUnit("Count/Second"); }
    [[nodiscard]] static StandardUnit gigabits() { return StandardUnit("Gigabits"); }
    [[nodiscard]] static StandardUnit gigabitsSecond() { return StandardUnit("Gigabits/Second"); }
    [[nodiscard]] static StandardUnit gigabytes() { return StandardUnit("Gigabytes"); }
    [[nodiscard]] static StandardUnit gigabytesSecond() { return StandardUnit("Gigabytes/Second"); }
    [[nodiscard]] static StandardUnit kilobits() { return StandardUnit("Kilobits"); }
    [[nodiscard]] static StandardUnit kilobitsSecond() { return StandardUnit("Kilobits/Second"); }
    [[nodiscard]] static StandardUnit kilobytes() { return StandardUnit("Kilobytes"); }
    [[nodiscard]] static StandardUnit kilobytesSecond() { return StandardUnit("Kilobytes/Second"); }
    [[nodiscard]] static StandardUnit megabits() { return StandardUnit("Megabits"); }
    [[nodiscard]] static StandardUnit megabitsSecond() { return StandardUnit("Megabits/Second"); }
    [[nodiscard]] static StandardUnit megabytes() { return StandardUnit("Megabytes"); }
    [[nodiscard]] static StandardUnit megabytesSecond() { return StandardUnit("Megabytes/Second"); }
    [[nodiscard]] static StandardUnit microseconds() { return StandardUnit("Microseconds"); }
    [[nodiscard]] static StandardUnit milliseconds() { return StandardUnit("Milliseconds"); }
    [[nodiscard]] static StandardUnit none() { return StandardUnit("None"); }
    [[nodiscard]] static StandardUnit percent() { return StandardUnit("Percent"); }
    [[nodiscard]] static StandardUnit seconds() { return StandardUnit("Seconds"); }
    [[nodiscard]] static StandardUnit terabits() { return StandardUnit("Terabits"); }
    [[nodiscard]] static StandardUnit terabitsSecond() { return StandardUnit("Terabits/Second"); }
    [[nodiscard]] static StandardUnit terabytes() { return StandardUnit("Terabytes"); }
    [[nodiscard]] static StandardUnit terabytesSecond() { return StandardUnit("Terabytes/Second"); }
    [[nodiscard]] static StandardUnit sdkUnknown(std::string text) { return StandardUnit(std::move(text)); }

    // The 27 named units in declaration order, then the unknown case with the empty text.
    [[nodiscard]] static const std::vector<StandardUnit> &allCases();

    [[nodiscard]] const std::string &rawValue() const { return rawValue_; }
    // True when the text is none of the named units.
    [[nodiscard]] bool isSdkUnknown() const;

    friend bool operator==(const StandardUnit &, const StandardUnit &) = default;

private:
    std::string rawValue_;
};

} // namespace services::MetrivoClientTypes

template <> struct platform::foundation::CodingTraits<services::MetrivoClientTypes::StandardUnit> {
    static Value encode(const services::MetrivoClientTypes::StandardUnit &v) { return Value(v.rawValue()); }
    static services::MetrivoClientTypes::StandardUnit decode(const Value &v, const DecodingContext &c) {
        return services::MetrivoClientTypes::StandardUnit(detail::decodeString(v, c));
    }
};

template <> struct std::hash<services::MetrivoClientTypes::StandardUnit> {
    std::size_t operator()(const services::MetrivoClientTypes::StandardUnit &u) const noexcept {
        return std::hash<std::string>{}(u.rawValue());
    }
};
