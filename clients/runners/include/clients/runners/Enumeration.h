#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::runners {

// The base of a generated string-backed enumeration E: its named cases are E::kRawValues and E::kCaseNames, in
// declaration order; case 0 is sdkUnknown, which carries a text no named case has. Values compare and hash by
// their raw value alone, so sdkUnknown("USER_AUTH") equals the case whose raw value is "USER_AUTH".
template <typename E> class Enumeration {
public:
    // The first named case whose raw value is |rawValue| exactly, else sdkUnknown carrying it. Never fails.
    explicit Enumeration(std::string_view rawValue) {
        for (std::size_t i = 0; i < E::kRawValues.size(); ++i) {
            if (E::kRawValues[i] == rawValue) {
                index_ = i + 1;
                return;
            }
        }
        unknown_ = std::string(rawValue);
    }

    [[nodiscard]] static E sdkUnknown(std::string text) {
        E value{typename E::Case{}};
        value.unknown_ = std::move(text);
        return value;
    }
    // For the readers: always a value.
    [[nodiscard]] static std::optional<E> fromRawValue(std::string_view rawValue) { return E(rawValue); }
    // The named cases in declaration order, without sdkUnknown.
    [[nodiscard]] static std::vector<E> allCases() {
        std::vector<E> cases;
        cases.reserve(E::kRawValues.size());
        for (std::size_t i = 1; i <= E::kRawValues.size(); ++i) {
            cases.push_back(E(static_cast<typename E::Case>(i)));
        }
        return cases;
    }

    // The named case's raw value; for sdkUnknown the text it carries.
    [[nodiscard]] std::string_view rawValue() const {
        return index_ == 0 ? std::string_view(unknown_) : E::kRawValues[index_ - 1];
    }
    // The case's name ("refreshTokenAuth"); "sdkUnknown" for sdkUnknown.
    [[nodiscard]] std::string_view caseName() const {
        return index_ == 0 ? std::string_view("sdkUnknown") : E::kCaseNames[index_ - 1];
    }
    [[nodiscard]] bool isUnknown() const { return index_ == 0; }

    friend bool operator==(const E &a, const E &b) { return a.rawValue() == b.rawValue(); }

protected:
    explicit Enumeration(std::size_t index) : index_(index) {}
    [[nodiscard]] std::size_t index() const { return index_; }

private:
    std::size_t index_ = 0;
    std::string unknown_;
};

// std::hash of an enumeration: the hash of its raw value, nothing else.
template <typename E> struct EnumerationHash {
    std::size_t operator()(const E &value) const noexcept { return std::hash<std::string_view>{}(value.rawValue()); }
};

} // namespace clients::runners
