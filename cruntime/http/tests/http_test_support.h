/*
 * Gives the HTTP tests a fixture that sets the library up and cleans it up around each test,
 * conversions between byte cursors and C++ strings, repeatable random bytes, and an allocator that
 * records its largest request. The allocator is a C table of callbacks whose impl field points
 * back at the C++ object. Each acquiring callback finds that object, notes the size and then hands
 * the request on to the C heap.
 */
#pragma once

#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/http/http.h>

#include <gtest/gtest.h>

#include "capturing_logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace httptest {

// Initialises the library for the test's lifetime.
class HttpLibrary : public ::testing::Test {
protected:
    void SetUp() override { tazu_http_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_http_library_clean_up(); }
};

// The cursor borrows the bytes, so the text must outlive it; a temporary std::string lasts only to
// the end of the full expression.
inline tazu_byte_cursor cursor(std::string_view text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}

inline std::string str(tazu_byte_cursor c) {
    return c.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(c.ptr), c.len);
}

// Bytes of every value, the same for the same seed.
inline std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto &c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

inline std::string errorName(int code) {
    return tazu_error_name(code);
}

using commontest::CapturingLogger;

} // namespace httptest

namespace httptest {

// Plain malloc underneath; remembers the largest block ever asked for.
class LargestBlockAllocator {
public:
    LargestBlockAllocator() {
        allocator_.mem_acquire = [](tazu_allocator *a, size_t size) {
            self(a)->note(size);
            return std::malloc(size);
        };
        allocator_.mem_release = [](tazu_allocator *, void *ptr) { std::free(ptr); };
        allocator_.mem_realloc = [](tazu_allocator *a, void *old, size_t, size_t size) {
            self(a)->note(size);
            return std::realloc(old, size);
        };
        allocator_.mem_calloc = [](tazu_allocator *a, size_t num, size_t size) {
            self(a)->note(num * size);
            return std::calloc(num, size);
        };
        // The callbacks find the object through this address, so a copy of the object would still
        // report its sizes to the original.
        allocator_.impl = this;
    }
    tazu_allocator *get() { return &allocator_; }
    size_t largest() const { return largest_; }

private:
    static LargestBlockAllocator *self(tazu_allocator *a) { return static_cast<LargestBlockAllocator *>(a->impl); }
    void note(size_t size) { largest_ = size > largest_ ? size : largest_; }
    tazu_allocator allocator_{};
    size_t largest_ = 0;
};

} // namespace httptest
