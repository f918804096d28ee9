#pragma once

// Shared by the SDK-utility and auth tests: library set-up, cursors, a logger that keeps every line, and an
// allocator that keeps what is released so that a test can look for secrets left in freed memory.

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include "capturing_logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sdkutilstest {

inline tazu_byte_cursor cursor(std::string_view text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}

inline std::string str(tazu_byte_cursor c) {
    return c.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(c.ptr), c.len);
}

inline std::string str(const tazu_string *s) {
    return s == nullptr ? std::string("<null>") : std::string(tazu_string_c_str(s), s->len);
}

inline std::string str(const tazu_byte_buf &b) {
    return b.len == 0 ? std::string() : std::string(reinterpret_cast<const char *>(b.buffer), b.len);
}

struct StringDeleter {
    void operator()(tazu_string *s) const { tazu_string_destroy(s); }
};

using commontest::CapturingLogger;

// Releases nothing until destroyed, so the bytes of released blocks can be searched.
class KeepingAllocator {
public:
    KeepingAllocator() {
        allocator_.mem_acquire = acquire;
        allocator_.mem_release = release;
        allocator_.impl = this;
    }
    ~KeepingAllocator() {
        for (auto &block : blocks_)
            std::free(block.ptr);
    }
    KeepingAllocator(const KeepingAllocator &) = delete;
    KeepingAllocator &operator=(const KeepingAllocator &) = delete;

    tazu_allocator *get() { return &allocator_; }

    // True when any released block still holds |needle|.
    bool releasedMemoryHolds(std::string_view needle) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &block : blocks_) {
            if (!block.released || block.size < needle.size())
                continue;
            std::string_view bytes(static_cast<const char *>(block.ptr), block.size);
            if (bytes.find(needle) != std::string_view::npos)
                return true;
        }
        return false;
    }
    size_t liveBlocks() {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t live = 0;
        for (const auto &block : blocks_)
            live += block.released ? 0 : 1;
        return live;
    }

private:
    struct Block {
        void *ptr;
        size_t size;
        bool released;
    };
    static void *acquire(tazu_allocator *allocator, size_t size) {
        auto *self = static_cast<KeepingAllocator *>(allocator->impl);
        // A fresh block holds only what the code under test writes into it: left as malloc gives it, it may hold what
        // another part of the process freed there (a test's own secret text), which a scan would mistake for a leak.
        void *ptr = std::malloc(size);
        std::memset(ptr, 0xA5, size);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->blocks_.push_back({ptr, size, false});
        return ptr;
    }
    static void release(tazu_allocator *allocator, void *ptr) {
        auto *self = static_cast<KeepingAllocator *>(allocator->impl);
        std::lock_guard<std::mutex> lock(self->mutex_);
        for (auto it = self->blocks_.rbegin(); it != self->blocks_.rend(); ++it) {
            if (it->ptr == ptr && !it->released) {
                it->released = true;
                return;
            }
        }
    }

    tazu_allocator allocator_{};
    std::mutex mutex_;
    std::vector<Block> blocks_;
};

} // namespace sdkutilstest
