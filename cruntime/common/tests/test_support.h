#pragma once

// Helpers shared by the common library's tests: a counting allocator with failure injection, registration of the
// common tables, cursor/string conversions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>

namespace commontest {

// An allocator over the default one that counts calls and outstanding blocks, and can refuse requests: every
// request above |refuse_above| bytes, or the Nth acquisition (1-based) when |fail_at| is set. A refused request
// returns NULL from mem_acquire, as a real out-of-memory would; tazu_mem_acquire then stops the process.
struct CountingAllocator {
    tazu_allocator base{};
    size_t acquires = 0;
    size_t releases = 0;
    size_t reallocs = 0;
    size_t outstanding = 0;
    size_t refuse_above = SIZE_MAX;
    size_t fail_at = 0;
    size_t last_request = 0;

    explicit CountingAllocator(bool with_realloc = false) {
        base.mem_acquire = &CountingAllocator::acquire;
        base.mem_release = &CountingAllocator::release;
        base.mem_realloc = with_realloc ? &CountingAllocator::realloc : nullptr;
        base.mem_calloc = nullptr;
        base.impl = this;
    }
    CountingAllocator(const CountingAllocator &) = delete;
    CountingAllocator &operator=(const CountingAllocator &) = delete;

    tazu_allocator *get() { return &base; }

    static CountingAllocator *self(tazu_allocator *allocator) {
        return static_cast<CountingAllocator *>(allocator->impl);
    }

    static void *acquire(tazu_allocator *allocator, size_t size) {
        CountingAllocator *me = self(allocator);
        me->last_request = size;
        ++me->acquires;
        if (size > me->refuse_above || (me->fail_at != 0 && me->acquires == me->fail_at)) {
            return nullptr;
        }
        ++me->outstanding;
        return tazu_mem_acquire(tazu_default_allocator(), size);
    }

    static void release(tazu_allocator *allocator, void *ptr) {
        CountingAllocator *me = self(allocator);
        ++me->releases;
        --me->outstanding;
        tazu_mem_release(tazu_default_allocator(), ptr);
    }

    static void *realloc(tazu_allocator *allocator, void *ptr, size_t old_size, size_t new_size) {
        CountingAllocator *me = self(allocator);
        ++me->reallocs;
        if (new_size > me->refuse_above) {
            return nullptr;
        }
        void *moved = tazu_mem_acquire(tazu_default_allocator(), new_size);
        if (ptr != nullptr) {
            std::memcpy(moved, ptr, old_size < new_size ? old_size : new_size);
            tazu_mem_release(tazu_default_allocator(), ptr);
        } else {
            ++me->outstanding;
        }
        return moved;
    }
};

// Registers the common error and log-subject tables for the test's lifetime.
struct CommonTables {
    CommonTables() { tazu_common_register_errors(); }
    ~CommonTables() { tazu_common_unregister_errors(); }
    CommonTables(const CommonTables &) = delete;
    CommonTables &operator=(const CommonTables &) = delete;
};

inline tazu_byte_cursor Cursor(std::string_view text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}

inline std::string Str(const tazu_byte_cursor &cursor) {
    return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(cursor.ptr), cursor.len);
}

inline std::string Str(const tazu_byte_buf &buf) {
    return buf.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(buf.buffer), buf.len);
}

} // namespace commontest
