/*
 * Compares what the runtime reports about the machine and process with independent sources such as
 * sysconf and /proc/self/status, then checks the text and memory layout of its stack traces. The
 * environment record is reference counted and is watched through a counting allocator. The soft
 * handle limit belongs to the whole process, so the test that lowers it also puts it back. Symbol
 * lines come back as a single block that the caller releases once.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/backtrace.h>
#include <tazu/common/error.h>
#include <tazu/common/system_info.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace commontest::systeminfo {

TEST(SystemInfo, ProcessorFactsComeFromTheSystem) {
    EXPECT_EQ(static_cast<size_t>(sysconf(_SC_NPROCESSORS_ONLN)), tazu_system_info_processor_count());
    EXPECT_EQ(1, tazu_get_cpu_group_count());
    EXPECT_EQ(tazu_system_info_processor_count(), tazu_get_cpu_count_for_group(0));
    EXPECT_EQ(getpid(), tazu_get_pid());
}

TEST(SystemInfo, CpuIdsMarkTheUpperHalfAsHyperThreads) {
    struct Case {
        size_t count;
        std::vector<bool> want;
    };
    // Ids from count / 2 upward are marked, rounding down: 4 marks 2 and 3, while 3 marks 1 and 2.
    // A single processor has its half at 0 and is marked itself.
    const Case cases[] = {{4, {false, false, true, true}}, {1, {true}}, {3, {false, true, true}}, {0, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // One element more than asked for, filled with 99, serves as a guard after the array. It
        // also keeps the vector non-empty when count is 0.
        std::vector<tazu_cpu_info> infos(c.count + 1, tazu_cpu_info{99, false});
        tazu_get_cpu_ids_for_group(0, infos.data(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(static_cast<int32_t>(i), infos[i].cpu_id);
            EXPECT_EQ(c.want[i], infos[i].suspected_hyper_thread) << i;
        }
        EXPECT_EQ(99, infos[c.count].cpu_id); // nothing written past the array
    }
}

TEST(SystemInfo, EnvironmentIsFreedOnceAfterItsLastRelease) {
    commontest::CountingAllocator counting;
    tazu_system_environment *env = tazu_system_environment_load(counting.get());
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(tazu_system_info_processor_count(), tazu_system_environment_get_processor_count(env));
    EXPECT_EQ(1u, tazu_system_environment_get_cpu_group_count(env));
    EXPECT_EQ(0u, tazu_system_environment_get_virtualization_vendor(env).len);
    EXPECT_EQ(0u, tazu_system_environment_get_virtualization_product_name(env).len);
    EXPECT_EQ(env, tazu_system_environment_acquire(env));
    EXPECT_EQ(env, tazu_system_environment_acquire(env));
    tazu_system_environment_release(env);
    tazu_system_environment_release(env);
    // Loading gives one reference and the two acquires make three. After two releases the single
    // block must still be there, and the third frees it.
    EXPECT_EQ(1u, counting.outstanding);
    tazu_system_environment_release(env);
    EXPECT_EQ(0u, counting.outstanding);
}

TEST(SystemInfo, SoftLimitAboveTheHardLimitIsRefused) {
    size_t soft = tazu_get_soft_limit_io_handles();
    size_t hard = tazu_get_hard_limit_io_handles();
    ASSERT_LE(soft, hard);
    // When the hard limit is unlimited there is no larger value to ask for, so the refusal can't
    // be tested.
    if (hard != static_cast<size_t>(RLIM_INFINITY)) {
        EXPECT_EQ(-1, tazu_set_soft_limit_io_handles(hard + 1));
        EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
        // A refused request must leave the current limit alone.
        EXPECT_EQ(soft, tazu_get_soft_limit_io_handles());
    }
    // Lowers the limit by one to show that a change takes effect. A limit of 64 or less is set to
    // itself, so the process doesn't run short of handles.
    ASSERT_EQ(0, tazu_set_soft_limit_io_handles(soft > 64 ? soft - 1 : soft));
    EXPECT_EQ(soft > 64 ? soft - 1 : soft, tazu_get_soft_limit_io_handles());
    ASSERT_EQ(0, tazu_set_soft_limit_io_handles(soft));
}

size_t vmHwmKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of "VmHWM:". stoul passes over the blanks before the number
            // and stops at the unit after it. If the line is absent the function returns 0, which
            // the caller's lower bound rejects.
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

// ru_maxrss is in KiB on Linux: the figure matches the kernel's VmHWM and is not divided again.
TEST(SystemInfo, PeakResidentSizeIsInKibibytes) {
    // Touch 32 MiB so the peak is well above any rounding.
    std::vector<char> block(32 * 1024 * 1024);
    // Writes one byte in every 4096, so that each page of that size is resident.
    for (size_t i = 0; i < block.size(); i += 4096) {
        block[i] = static_cast<char>(i);
    }
    tazu_memory_usage_stats stats;
    // Filled with a non-zero pattern first, so zeros in the reserved fields can only have been
    // written by the call.
    memset(&stats, 0x55, sizeof(stats));
    ASSERT_EQ(0, tazu_init_memory_usage_for_current_process(&stats));
    size_t hwm = vmHwmKiB();
    ASSERT_GT(hwm, 32u * 1024);
    // 32 MiB is 32768 KiB. Dividing a KiB figure by 1024 once more would leave a small number that
    // fails here.
    EXPECT_GE(stats.maxrss, 32u * 1024);
    // The two readings are taken at different moments, so a quarter of the value is allowed
    // between them.
    EXPECT_NEAR(static_cast<double>(hwm), static_cast<double>(stats.maxrss), hwm * 0.25);
    for (size_t reserved : stats._reserved) {
        EXPECT_EQ(0u, reserved);
    }
    EXPECT_EQ(static_cast<char>(4096), block[4096]);
}

TEST(SystemInfo, NoDebuggerUnderTest) {
    std::ifstream status("/proc/self/status");
    std::string line;
    bool traced = false;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            traced = std::stoi(line.substr(10)) != 0;
        }
    }
    // Compares with the kernel's TracerPid, which is 0 when nothing is attached, so the test also
    // passes when run under a debugger.
    EXPECT_EQ(traced, tazu_is_debugger_present());
}

std::string printToString(void *call_site_data) {
    FILE *f = tmpfile();
    tazu_backtrace_print(f, call_site_data);
    rewind(f);
    std::string out;
    // An int, because EOF has to stay distinct from every byte value, 0xFF included.
    int c = 0;
    while ((c = fgetc(f)) != EOF) {
        out.push_back(static_cast<char>(c));
    }
    fclose(f);
    return out;
}

const std::string kBanner(80, '#');

TEST(Backtrace, PrintStartsWithTheBannerOrTheSignal) {
    std::string plain = printToString(nullptr);
    // Position 0 means the output starts with the banner, not merely that it contains it.
    EXPECT_EQ(0u, plain.find(kBanner + "\nStack trace:\n" + kBanner + "\n")) << plain;
    // The banner and title take three newlines, so more than four means at least two further lines
    // follow.
    EXPECT_GT(std::count(plain.begin(), plain.end(), '\n'), 4);

    siginfo_t info;
    memset(&info, 0, sizeof(info));
    info.si_signo = SIGSEGV;
    info.si_errno = 0;
    info.si_addr = reinterpret_cast<void *>(0x1234);
    // A non-null argument is read as a siginfo_t, and its signal lines come ahead of the banner.
    std::string with_signal = printToString(&info);
    EXPECT_EQ(0u, with_signal.find("Signal received: 11, errno: 0\n  SIGSEGV @ 0x0x1234\n" + kBanner)) << with_signal;
}

TEST(Backtrace, SymbolLinesNameTheirFramesWithoutAnyTool) {
    void *frames[64];
    size_t count = tazu_backtrace(frames, 64);
    ASSERT_GT(count, 2u);
    char **lines = tazu_backtrace_addr2line(frames, count);
    ASSERT_NE(nullptr, lines);
    char *block_start = reinterpret_cast<char *>(lines);
    // The block opens with count pointers, and the first line's text starts directly after them.
    // Each later line starts one byte past the previous NUL, so the lines leave no gaps.
    char *previous_end = block_start + count * sizeof(char *);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // Each pointer addresses its own line inside the one block, in order.
        EXPECT_EQ(previous_end, lines[i]);
        ASSERT_GT(strlen(lines[i]), 0u);
        previous_end = lines[i] + strlen(lines[i]) + 1;
    }
    // The gtest runner is in the executable; the C library's start-up frame is named through the loader.
    bool names_libc = false;
    for (size_t i = 0; i < count; ++i) {
        names_libc = names_libc || strstr(lines[i], "libc.so") != nullptr;
    }
    EXPECT_TRUE(names_libc);
    // One release frees the pointers and the text together; the lines must not be freed singly.
    tazu_mem_release(tazu_default_allocator(), lines);
}

// A module whose path is full of shell syntax is only ever printed: nothing it says gets run.
TEST(Backtrace, ModuleNamesNeverReachAShell) {
    namespace fs = std::filesystem;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tazu-bt-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    // A shell would create the marker in the working directory.
    fs::path marker = fs::current_path() / "tazu-bt-pwned";
    // The name holds no slash, which would split it into directories, so the commands in it use a
    // relative path. That is why the marker is looked for in the working directory.
    fs::path module = dir / "lib;touch tazu-bt-pwned;$(touch tazu-bt-pwned)`touch tazu-bt-pwned`.so";
    fs::copy_file("/lib/x86_64-linux-gnu/libz.so.1", module);
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    // The function's own address stands in for a stack frame, so the expected symbol is known
    // exactly. The module has to stay loaded until the lines are built, and dlclose comes after
    // that.
    void *frame = dlsym(handle, "zlibVersion");
    ASSERT_NE(nullptr, frame);
    void *frames[1] = {frame};
    char **lines = tazu_backtrace_addr2line(frames, 1);
    ASSERT_NE(nullptr, lines);
    EXPECT_NE(nullptr, strstr(lines[0], "zlibVersion")) << lines[0];
    EXPECT_NE(nullptr, strstr(lines[0], module.c_str())) << lines[0];
    tazu_mem_release(tazu_default_allocator(), lines);
    // The file would exist only if some part of the module's name had been executed.
    EXPECT_FALSE(fs::exists(marker));
    dlclose(handle);
    fs::remove_all(dir);
}

} // namespace commontest::systeminfo
