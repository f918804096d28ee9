/*
 * Shared support for the auth tests: a fixture that brings the library up and down around each
 * test, owning pointers that release credentials and providers through their reference counts, and
 * hex conversion between text and bytes.
 */
#pragma once

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>

#include <tazu/common/encoding.h>

#include "sdkutils_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace authtest {

using sdkutilstest::cursor;
using sdkutilstest::str;

class AuthTest : public ::testing::Test {
protected:
    void SetUp() override { tazu_auth_library_init(nullptr); }
    void TearDown() override { tazu_auth_library_clean_up(); }
};

struct CredentialsDeleter {
    void operator()(const tazu_credentials *c) const { tazu_credentials_release(c); }
};
using Credentials = std::unique_ptr<tazu_credentials, CredentialsDeleter>;

struct ProviderDeleter {
    void operator()(tazu_credentials_provider *p) const { tazu_credentials_provider_release(p); }
};
using Provider = std::unique_ptr<tazu_credentials_provider, ProviderDeleter>;

// Two digits are reserved per byte, so 3 bytes give 6 characters.
inline std::string toHex(std::string_view bytes) {
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, tazu_default_allocator(), bytes.size() * 2);
    tazu_byte_cursor in = cursor(bytes);
    tazu_hex_encode_append_dynamic(&in, &out);
    std::string text = str(out);
    tazu_byte_buf_clean_up(&out);
    return text;
}

// Reads two digits at a time and ignores an odd last one: "0aff1" gives the bytes 10 and 255. Text
// that isn't hex makes std::stoi throw.
inline std::string fromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

} // namespace authtest
