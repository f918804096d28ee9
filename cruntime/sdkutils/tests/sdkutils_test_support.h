#pragma once

// Shared by the SDK-utility and auth tests: library set-up, cursors, a logger that keeps every line, and an
// allocator that keeps what is released so that a test can look for secrets left in freed memory.

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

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

// Every line at or below |level|, formatted.
class CapturingLogger {
public:
    explicit CapturingLogger(tazu_log_level level = TAZU_LL_TRACE) : level_(level) {
        logger_.vtable = &kVtable;
        logger_.allocator = tazu_default_allocator();
        logger_.p_impl = this;
        previous_ = tazu_logger_get();
        tazu_logger_set(&logger_);
    }
    ~CapturingLogger() { tazu_logger_set(previous_); }
    CapturingLogger(const CapturingLogger &) = delete;
    CapturingLogger &operator=(const CapturingLogger &) = delete;

    std::string joined() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const auto &line : lines_)
            all += line + "\n";
        return all;
    }
    bool contains(std::string_view needle) { return joined().find(needle) != std::string::npos; }

private:
    static int log(tazu_logger *logger, tazu_log_level level, tazu_log_subject_t subject, const char *format, ...) {
        auto *self = static_cast<CapturingLogger *>(logger->p_impl);
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        int needed = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        const char *levelName = nullptr;
        tazu_log_level_to_string(level, &levelName);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back(
            std::string(levelName ? levelName : "?") + " [" + tazu_log_subject_name(subject) + "] " + text);
        return 0;
    }
    static tazu_log_level getLevel(tazu_logger *logger, tazu_log_subject_t) {
        return static_cast<CapturingLogger *>(logger->p_impl)->level_;
    }
    static void cleanUp(tazu_logger *) {}

    static inline tazu_logger_vtable kVtable = {log, getLevel, cleanUp, nullptr};

    tazu_logger logger_{};
    tazu_logger *previous_ = nullptr;
    tazu_log_level level_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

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
        void *ptr = std::malloc(size);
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
