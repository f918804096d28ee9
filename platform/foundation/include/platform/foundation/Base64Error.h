/*
 * An error value that records only which direction of Base64 coding failed; its text and equality
 * both derive from that one case.
 */
#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform::foundation {

class Base64Error : public platform::foundation::Error {
public:
    enum class Case { encodeFailed, decodeFailed };

    explicit Base64Error(Case c) : case_(c) {}
    [[nodiscard]] static Base64Error encodeFailed() { return Base64Error(Case::encodeFailed); }
    [[nodiscard]] static Base64Error decodeFailed() { return Base64Error(Case::decodeFailed); }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] std::string description() const override {
        // Every case but encodeFailed gets the decoding text, so a new enumerator needs its own
        // branch here.
        return case_ == Case::encodeFailed ? "Base64 encoding failed" : "Base64 decoding failed";
    }

    friend bool operator==(const Base64Error &a, const Base64Error &b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace platform::foundation
