#pragma once

// The C runtime's log as the tests see it: the process logger for the capture's lifetime, keeping every line it
// admits as "<LEVEL> [<subject>] <message>".

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace commontest {

// Installs itself as the process logger and keeps every line at or below |level|, whole. Any thread.
class CapturingLogger {
public:
    explicit CapturingLogger(tazu_log_level level = TAZU_LL_TRACE) : level_(level) {
        logger_.vtable = &kVtable;
        logger_.allocator = tazu_default_allocator();
        logger_.p_impl = this;
        previous_ = tazu_logger_get();
        tazu_logger_set(&logger_);
    }
    // Outlive every thread that may log (declare it before the loops of a test).
    ~CapturingLogger() { tazu_logger_set(previous_); }
    CapturingLogger(const CapturingLogger &) = delete;
    CapturingLogger &operator=(const CapturingLogger &) = delete;

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view needle) {
        for (const auto &line : lines())
            if (line.find(needle) != std::string::npos)
                return true;
        return false;
    }
    std::string joined() {
        std::string all;
        for (const auto &line : lines())
            all += line + "\n";
        return all;
    }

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

} // namespace commontest
