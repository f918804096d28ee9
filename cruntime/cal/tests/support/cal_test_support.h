#pragma once

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace caltest {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(std::string_view hex);
std::string ToHex(const uint8_t *data, size_t len);
inline std::string ToHex(const Bytes &bytes) {
    return ToHex(bytes.data(), bytes.size());
}
inline std::string ToHex(const tazu_byte_buf &buf) {
    return ToHex(buf.buffer, buf.len);
}
inline std::string ToHex(const tazu_byte_cursor &cur) {
    return ToHex(cur.ptr, cur.len);
}

inline tazu_byte_cursor Cursor(const Bytes &bytes) {
    return tazu_byte_cursor_from_array(bytes.data(), bytes.size());
}
inline tazu_byte_cursor Cursor(std::string_view text) {
    return tazu_byte_cursor_from_array(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

Bytes RandomBytes(size_t len, uint32_t seed);

/* An owned byte buffer released when it goes out of scope. */
class Buf {
public:
    explicit Buf(size_t capacity);
    ~Buf();
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
    tazu_byte_buf *get() { return &buf_; }
    const tazu_byte_buf &operator*() const { return buf_; }
    tazu_byte_buf *operator->() { return &buf_; }
    Bytes bytes() const { return Bytes(buf_.buffer, buf_.buffer + buf_.len); }
    tazu_byte_cursor cursor() const { return tazu_byte_cursor_from_buf(&buf_); }

private:
    tazu_byte_buf buf_{};
};

/* A folder of its own for one test, removed afterwards. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / std::string(name)).string(); }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string &path, const Bytes &bytes);
Bytes ReadFile(const std::string &path);

struct CommandResult {
    int exit_code = -1;
    std::string output;
};

/* Runs the openssl command line with |args| (no shell), in |cwd|, returning its exit code and its standard
 * output and error together. */
CommandResult RunOpenssl(const std::vector<std::string> &args, const std::filesystem::path &cwd);

class CalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    tazu_allocator *allocator();
};

} // namespace caltest
